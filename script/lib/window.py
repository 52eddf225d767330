"""The program's window on an X display, driven as a user drives it: found by
its title, filled in, "Generar" pressed with Enter, the document and the
success message waited for, the message dismissed. Every wait is bounded and
names what it saw last. The Windows end-to-end run (tests/e2e), the check of
the installed package (script/lib/install-deb) and the pictures
(script/screenshots, through script/lib/drive-window) share it."""

import time

from harness import wait_for
from screen import title_pattern
from settings import read_project

VERSION, TITLE = read_project()
# The program's window and its message boxes carry the title.
TITLE_PATTERN = title_pattern(TITLE)
DOCUMENT = "Sopa_de_Letras.docx"


def file_seen(path):
    """What a wait for the file `path` saw."""
    return f"{path}: {path.stat().st_size} bytes" if path.is_file() else f"no {path}"


class ProgramWindow:
    """The program's window on `screen` (a screen.Screen)."""

    def __init__(self, screen):
        self.screen = screen

    def windows(self):
        """The program's visible windows: its own and its message boxes."""
        return self.screen.windows(TITLE_PATTERN)

    def window(self):
        """The program's one window, waited for a moment."""
        return self.screen.only_window(TITLE_PATTERN, f"the one window '{TITLE}'")

    def wait_shown(self, seconds=60, tries=1, before_retry=None):
        """Waits for the program's one window and returns it."""
        return wait_for(f"the window '{TITLE}'", self.windows, lambda seen: len(seen) == 1,
                        seconds, tries=tries, before_retry=before_retry)[0]

    def fill_in(self, request):
        """Types `request` (key to text, in the window's order) into the
        inputs, each reached from the last by Tab; the window has the keyboard."""
        keys = list(request)
        for key in keys[:-1]:
            self.screen.type(request[key])
            self.screen.keys("Tab")
        self.screen.type(request[keys[-1]])

    def generate(self, folder):
        """Presses "Generar" with Enter, waits for the document in `folder`
        and for the success message, dismisses that with Enter and waits for
        it to close; returns the document's path."""
        time.sleep(0.5)  # the last keys typed reach the input before Enter does
        self.screen.keys("Return")
        document = folder / DOCUMENT
        wait_for(f"the document {document}", lambda: file_seen(document),
                 lambda _: document.is_file() and document.stat().st_size > 0, 60)
        wait_for("the success message beside the window", self.windows,
                 lambda seen: len(seen) == 2, 30)
        time.sleep(0.5)  # the message box takes the keyboard once shown
        self.screen.keys("Return")
        wait_for("the success message to close", self.windows, lambda seen: len(seen) == 1, 30)
        return document

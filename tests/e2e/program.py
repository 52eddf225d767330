"""The program's window, as a user drives it: started, filled in, "Generar"
pressed, the document checked, the message dismissed, "Salir" pressed."""

import time

import document_check
from harness import Failure, wait_for
from names import DOCUMENT
from window import ProgramWindow, file_seen


class Program:
    """The steps of one start of the program, on the run's prefix and screen."""

    def __init__(self, context):
        self.context = context
        self.wine = context.wine
        self.screen = context.screen
        self.shown = ProgramWindow(context.screen)

    def windows(self):
        return self.shown.windows()

    def window(self):
        """The program's one window (its message boxes carry its title too)."""
        return self.shown.window()

    def start(self, *arguments, cwd=None):
        """Starts the program and waits for its one window. Now and then, on a
        new machine, Wine shows no window for a program started through a
        shortcut: after a minute the screen is kept (first-start.png beside
        the run's failures) and the program started once more."""
        self.wine.start(*arguments, cwd=cwd)

        def start_again():
            self.context.failures.mkdir(parents=True, exist_ok=True)
            self.screen.picture(self.context.failures / "first-start.png")
            self.wine.stop()
            self.wine.start(*arguments, cwd=cwd)

        self.shown.wait_shown(60, tries=2, before_retry=start_again)

    def generate(self, folder):
        """Types the request, presses "Generar" with Enter, waits for the
        document in `folder` and the success message, and dismisses that."""
        self.screen.activate(self.window())
        self.shown.fill_in(self.context.request)
        document = self.shown.generate(folder)
        self.check_document(document)
        self.expect_opened(document)

    def check_document(self, document):
        try:
            document_check.check(self.context.checker, document, self.context.request)
        except Failure as failure:
            raise Failure(f"the document the Windows program wrote: {failure}") from failure

    def expect_opened(self, document):
        """The desktop was asked to open `document`, and nothing else."""
        opened = self.context.opened
        wait_for("the request to open the document", lambda: file_seen(opened),
                 lambda _: opened.is_file() and opened.stat().st_size > 0, 30)
        asked = opened.read_bytes().decode("utf-16-le").strip().strip('"')
        expected = self.wine.windows_path(document)
        opened.unlink()
        if asked != expected:
            raise Failure(f"the desktop was asked to open '{asked}', not '{expected}'")

    def close(self, others_run_on=False):
        """Presses "Salir" and waits for the program to end, and for all of
        Wine unless other programs run on. Focus is first put into the title
        input, by a click into its right half, for after a message box and
        the opener Wine does not always give it back to the input that had
        it; from the title, "Salir" is five Tabs on. A press that went astray
        (a message box came instead) is undone and made again, three times at
        most. (Alt+F4 is the window manager's under Wine, and none runs.)"""

        def press_salir():
            window = self.window()
            self.screen.activate(window)
            self.screen.click(window, 0.75, 20)
            time.sleep(0.5)
            self.screen.keys("Tab", "Tab", "Tab", "Tab", "Tab", "space")

        def undo_and_press_again():
            if len(self.windows()) > 1:
                self.screen.keys("Return")
                time.sleep(1)
            press_salir()

        press_salir()
        wait_for("the window to close on \"Salir\"", self.windows, lambda seen: not seen, 15,
                 tries=3, before_retry=undo_and_press_again)
        if not others_run_on:
            self.wine.wait_until_idle("closing the program")

    def generate_from(self, folder, *arguments, cwd=None):
        """Starts the program, generates, checks the document in `folder`, closes."""
        for stale in (folder / DOCUMENT, self.context.opened):
            stale.unlink(missing_ok=True)
        self.start(*arguments, cwd=cwd)
        self.generate(folder)
        self.close()

"""The virtual display of one run, and what the run does on it: windows
found by their title, keys, clicks, pictures."""

import os
import re
import secrets
import subprocess
import time

from harness import Failure, run, say, wait_for

# Xvfb's screen: large enough for the program's window and the installer's.
SCREEN = "1280x1024x24"
# How often a search for windows is made before a window destroyed under each
# walk fails it: far more than windows come and go at once.
WALKS = 20


class Display:
    """An X server of its own (Xvfb), on the first free display number, which
    it picks and names itself (-displayfd), so that runs side by side never
    race for one; reached with a cookie of its own (XAUTHORITY)."""

    def __init__(self, folder):
        self.authority = folder / "xauthority"
        self.server = None
        self.name = None

    def start(self):
        cookie = secrets.token_hex(16)
        # The server reads its cookies from the file at start; a client looks
        # one up by the display's name, known once the server has named it.
        self.xauth("add", ":0", "MIT-MAGIC-COOKIE-1", cookie)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-auth", str(self.authority)],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as named:
            number = named.readline().strip()
        if not number:
            raise Failure(f"Xvfb did not start (status {self.server.wait()})")
        self.name = f":{number}"
        self.xauth("add", self.name, "MIT-MAGIC-COOKIE-1", cookie)
        return {"DISPLAY": self.name, "XAUTHORITY": str(self.authority)}

    def xauth(self, *arguments):
        result = run(["xauth", "-q", "-f", str(self.authority), *arguments], 30)
        if result.returncode != 0:
            raise Failure(f"xauth {arguments[0]} failed: {result.stderr.decode(errors='replace')}")

    def stop(self):
        if self.server:
            self.server.terminate()
            self.server.wait(timeout=30)


class Windows(list):
    """The ids of the visible windows whose title matched a pattern, as a
    wait names them."""

    def __init__(self, pattern, ids):
        super().__init__(ids)
        self.pattern = pattern

    def __str__(self):
        return f"{len(self)} window(s) titled /{self.pattern}/" + (f": {list(self)}" if self else "")


class Screen:
    """The virtual display: windows found by their exact title, keys, pictures."""

    def __init__(self, environment, pictures):
        self.environment = environment
        self.pictures = pictures
        self.picture_count = 0
        self.walks_made_again = 0  # searches that met a window destroyed under them

    def xdotool(self, *arguments, timeout=30):
        """Runs xdotool; fails, with what it said, when it fails."""
        result = run(["xdotool", *arguments], timeout, env=self.environment)
        if result.returncode != 0:
            raise Failure(f"xdotool {' '.join(arguments)} ended with {result.returncode}: "
                          f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode()

    def windows(self, title_pattern):
        """The visible windows whose title matches `title_pattern` (a regular
        expression over the title's bytes), none included. xdotool walks every
        window of the display and ends with an X error (BadWindow) when one
        that it reached is destroyed before it has read it: a message box just
        closed, the console of the .docx opener, a window of the installer.
        That tells nothing of the windows looked for, so the walk is made
        again (and counted); a search that ends in any other way than with
        windows found or none fails, with what xdotool said."""
        for _ in range(WALKS):
            result = run(["xdotool", "search", "--onlyvisible", "--name", title_pattern], 30,
                         env=self.environment)
            errors = result.stderr.decode(errors="replace")
            if result.returncode == 0:
                return Windows(title_pattern, result.stdout.decode().split())
            if result.returncode == 1 and not errors:
                return Windows(title_pattern, [])
            if "BadWindow" not in errors:
                break
            self.walks_made_again += 1
            say(f"a search for /{title_pattern}/ met a window destroyed under it; searching again")
        raise Failure(f"xdotool search --name '{title_pattern}' ended with "
                      f"{result.returncode}: {errors.strip()}")

    def only_window(self, title_pattern, what):
        """The one window titled `title_pattern`, waited for a moment."""
        return wait_for(what, lambda: self.windows(title_pattern), lambda seen: len(seen) == 1,
                        10)[0]

    def geometry(self, window):
        text = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(re.findall(r"^(\w+)=(\d+)$", text, re.MULTILINE))
        return {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}

    def click(self, window, x_fraction, y_offset):
        where = self.geometry(window)
        self.xdotool("mousemove", str(where["X"] + int(where["WIDTH"] * x_fraction)),
                     str(where["Y"] + y_offset), "click", "1")

    def activate(self, window):
        """Gives `window` the keyboard. No window manager runs, so the window
        is focused directly, and clicked in its top-right margin, where no
        input lies, for Wine to make it the active window again once another
        program (the message box, the opener) had it."""
        self.xdotool("windowfocus", "--sync", window)
        where = self.geometry(window)
        self.xdotool("mousemove", str(where["X"] + where["WIDTH"] - 3), str(where["Y"] + 3),
                     "click", "1")
        time.sleep(1)

    def keys(self, *names):
        self.xdotool("key", *names)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text, timeout=120)

    def picture(self, path):
        result = run(["import", "-window", "root", str(path)], 60, env=self.environment)
        if result.returncode != 0:
            say(f"no picture of the screen: {result.stderr.decode(errors='replace').strip()}")

    def page_picture(self, what):
        """One picture of an installer page, when pictures were asked for."""
        if self.pictures:
            self.picture_count += 1
            self.picture(self.pictures / f"installer-{self.picture_count:02d}-{what}.png")


def title_pattern(title):
    """The pattern of the exact title `title`: xdotool matches bytes, so each
    character outside ASCII stands as a run of any bytes."""
    special = set(".[]()*+?{}|^$\\")
    return "^" + "".join(("\\" + c if c in special else c) if c.isascii() else ".+"
                         for c in title) + "$"

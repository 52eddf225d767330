"""Tests of the end-to-end run's own harness, run by script/windows-e2e
before the run: what it takes for a window, how a wait that runs out reads,
and the settings reader it shares with the bash scripts."""

import os
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import Failure, wait_for
from screen import Display, Screen, title_pattern
from settings import print_settings


class WindowSearch(unittest.TestCase):
    """One window that stays, on a display where other windows come and go
    as the message boxes and the opener's console do under Wine."""

    TITLE = "Generador de Sopa de Letras"

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.display = Display(Path(self.folder.name))
        self.environment = dict(os.environ, **self.display.start())
        self.screen = Screen(self.environment, None)
        self.kept = subprocess.Popen(["xmessage", "-title", self.TITLE, "stays"],
                                     env=self.environment, stderr=subprocess.DEVNULL)
        wait_for("the window that stays", lambda: self.screen.windows(title_pattern(self.TITLE)),
                 lambda seen: len(seen) == 1, 10)

    def tearDown(self):
        self.kept.kill()
        self.kept.wait()
        self.display.stop()
        self.folder.cleanup()

    def churn(self, stop):
        """Opens and closes other windows until `stop` is set."""
        while not stop.is_set():
            other = subprocess.Popen(["xmessage", "-title", "otra", "pasa"],
                                     env=self.environment, stderr=subprocess.DEVNULL)
            time.sleep(0.02)
            other.kill()
            other.wait()

    def test_a_window_destroyed_during_the_search_hides_no_other(self):
        stop = threading.Event()
        churners = [threading.Thread(target=self.churn, args=(stop,)) for _ in range(4)]
        for churner in churners:
            churner.start()
        seen = []
        deadline = time.monotonic() + 60
        try:
            # Until some walks met a dying window: the fault shown, not merely absent.
            while self.screen.walks_made_again < 3 and time.monotonic() < deadline:
                seen.append(len(self.screen.windows(title_pattern(self.TITLE))))
        finally:
            stop.set()
            for churner in churners:
                churner.join()
        self.assertGreaterEqual(self.screen.walks_made_again, 3)
        self.assertEqual(seen, [1] * len(seen))

    def test_a_pattern_xdotool_rejects_fails_with_what_it_said(self):
        with self.assertRaisesRegex(Failure, r"xdotool search --name '\[' ended with 1: .+"):
            self.screen.windows("[")


class Waits(unittest.TestCase):

    def test_a_wait_that_runs_out_names_what_it_waited_for_and_saw(self):
        with self.assertRaises(Failure) as caught:
            wait_for("the success message", lambda: ["0x1"], lambda seen: len(seen) == 2, 0.3)
        self.assertEqual(str(caught.exception),
                         "waited 0.3 s for the success message; saw 1: ['0x1']")

    def test_a_look_that_fails_is_named_with_the_wait(self):
        def look():
            raise Failure("xdotool ended with 2")

        with self.assertRaisesRegex(Failure, "^waiting for the window: xdotool ended with 2$"):
            wait_for("the window", look, bool, 5)


class SharedSettingsReader(unittest.TestCase):

    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".env", delete=False) as file:
            file.write(text)
        self.addCleanup(os.unlink, file.name)
        return print_settings("file", file.name)

    def test_values_stand_as_written_in_order(self):
        self.assertEqual(list(self.read("# note\n\nb=1=2\na= x \n").items()),
                         [("b", "1=2"), ("a", " x ")])

    def test_a_line_that_is_not_key_value_fails_as_in_bash(self):
        with self.assertRaisesRegex(Failure, "'oops' is not a KEY=VALUE line"):
            self.read("a=1\noops\n")

    def test_an_inherited_winedebug_wins_over_the_projects(self):
        os.environ["WINEDEBUG"] = "+loaddll"
        self.addCleanup(os.environ.pop, "WINEDEBUG")
        self.assertEqual(print_settings("wine", "/nowhere")["WINEDEBUG"], "+loaddll")


if __name__ == "__main__":
    unittest.main()

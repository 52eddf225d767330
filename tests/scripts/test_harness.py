"""Tests of the window driver's harness (script/lib), which the Windows
end-to-end run, the check of the installed package and the pictures share:
what it takes for a window and how a wait that runs out reads."""

import contextlib
import io
import os
import tempfile
import unittest
from pathlib import Path

from harness import Failure, wait_for
from screen import WALKS, Screen


class WindowSearch(unittest.TestCase):
    """Searches through a stand-in xdotool that answers as the real one does
    when a window it walked was destroyed under it (under Wine, the message
    box just dismissed, the console of the .docx opener): a BadWindow error
    on its standard error, nothing on its output, status 1."""

    BAD_WINDOW = ("X Error of failed request:  BadWindow (invalid Window parameter)\n"
                  "  Major opcode of failed request:  15 (X_QueryTree)")

    def setUp(self):
        # What the run says of each search made again is not this output's.
        self.enterContext(contextlib.redirect_stderr(io.StringIO()))

    def screen_answering(self, *answers):
        """A screen whose xdotool gives `answers` in turn: (status, output, error)."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        here = Path(folder.name)
        for number, (status, output, error) in enumerate(answers):
            (here / f"{number}.status").write_text(str(status))
            (here / f"{number}.out").write_text(output)
            (here / f"{number}.err").write_text(error)
        xdotool = here / "xdotool"
        xdotool.write_text(f"""#!/bin/sh
cd '{here}'
n=$(cat count 2>/dev/null || echo 0)
echo $((n + 1)) >count
cat "$n.out"
cat "$n.err" >&2
exit "$(cat "$n.status")"
""")
        xdotool.chmod(0o755)
        return Screen(dict(os.environ, PATH=f"{here}:{os.environ['PATH']}"), None)

    def test_a_search_that_met_a_destroyed_window_is_made_again(self):
        screen = self.screen_answering((1, "", self.BAD_WINDOW), (1, "", self.BAD_WINDOW),
                                       (0, "4194305\n", ""))
        self.assertEqual(screen.windows("^Generador$"), ["4194305"])
        self.assertEqual(screen.walks_made_again, 2)

    def test_none_found_is_none(self):
        screen = self.screen_answering((1, "", ""))
        self.assertEqual(screen.windows("^Generador$"), [])

    def test_any_other_failure_is_named_with_what_xdotool_said(self):
        screen = self.screen_answering((1, "", "Error: Can't open display: :7"))
        with self.assertRaisesRegex(Failure, r"^xdotool search --name '\^Generador\$' ended with 1: "
                                    "Error: Can't open display: :7$"):
            screen.windows("^Generador$")

    def test_a_window_destroyed_under_every_walk_fails_in_the_end(self):
        screen = self.screen_answering(*[(1, "", self.BAD_WINDOW)] * WALKS)
        with self.assertRaisesRegex(Failure, "BadWindow"):
            screen.windows("^Generador$")
        self.assertEqual(screen.walks_made_again, WALKS)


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


if __name__ == "__main__":
    unittest.main()

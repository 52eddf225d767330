"""Tests of the window driver's harness (script/lib), which the Windows
end-to-end run, the check of the installed package and the pictures share:
what it takes for a window, how a wait that runs out reads, the settings
reader that it shares with the bash scripts, and the reading of which DLLs
Wine loaded."""

import contextlib
import io
import os
import tempfile
import unittest
from pathlib import Path

from harness import Failure, wait_for
from installer import ICACLS, icacls_runs
from screen import WALKS, Screen
from settings import print_settings
from steps_zip import check_shipped_dlls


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


class IcaclsRuns(unittest.TestCase):
    """The icacls runs read back from what Wine's stub writes on its debug
    channel, among a program's other output."""

    def test_each_run_is_its_arguments_unquoted_and_unescaped(self):
        output = (b"0024:err:ole:something else\n"
                  b"011c:fixme:icacls:main This is dummy icacls, not performing ACL manipulations\n"
                  b'011c:fixme:icacls:main stub: "C:\\\\windows\\\\system32\\\\icacls.exe" '
                  b'"C:\\\\Program Files\\\\Sopa de Letras" "/reset" "/T"\n'
                  b'0134:fixme:icacls:main stub: "C:\\\\windows\\\\system32\\\\icacls.exe" '
                  b'"C:\\\\Sopa" "*S-1-5-18:(OI)(CI)F"')
        self.assertEqual(icacls_runs(output),
                         [[ICACLS, r"C:\Program Files\Sopa de Letras", "/reset", "/T"],
                          [ICACLS, r"C:\Sopa", "*S-1-5-18:(OI)(CI)F"]])
        self.assertEqual(icacls_runs(b"011c:fixme:icacls:main This is dummy icacls\n"), [])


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



class ShippedDlls(unittest.TestCase):
    """The check of the DLLs that the ZIP's program loaded, over what Wine's
    pid and loaddll channels printed (its lines as Wine 8 writes them)."""

    FOLDER = r"C:\\users\\root\\Downloads\\A\00f1o \2013 \00d1and\00fa\\sopa"
    SYSTEM = r"C:\\windows\\system32"

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name) / "Año – Ñandú"
        (self.folder / "platforms").mkdir(parents=True)
        for dll in ("zlib1.dll", "Qt6Core.dll", "platforms/qwindows.dll"):
            (self.folder / dll).touch()

    @staticmethod
    def loaded(name, kind, folder=FOLDER, pid="0020"):
        return (f"{pid}:0024:trace:loaddll:build_module Loaded L\"{folder}\\\\{name}\" "
                f"at 000000000A3B0000: {kind}\n")

    def program_loading(self, zlib_kind):
        return (self.loaded("sopa-de-letras.exe", "native")
                + self.loaded("kernelbase.dll", "builtin", self.SYSTEM)
                + self.loaded("zlib1.dll", zlib_kind, self.FOLDER if zlib_kind == "native"
                              else self.SYSTEM)
                + self.loaded("Qt6Core.dll", "native")
                + self.loaded(r"platforms\\qwindows.dll", "native"))

    def test_every_dll_loaded_as_shipped_passes(self):
        check_shipped_dlls(self.program_loading("native"), self.folder)

    def test_wines_own_zlib_in_the_program_fails(self):
        with self.assertRaisesRegex(Failure, "loaded Wine's own zlib1.dll, not the shipped one"):
            check_shipped_dlls(self.program_loading("builtin"), self.folder)

    def test_wines_services_beside_it_do_not_count(self):
        services = (self.loaded("services.exe", "builtin", self.SYSTEM, pid="0030")
                    + self.loaded("zlib1.dll", "builtin", self.SYSTEM, pid="0030"))
        check_shipped_dlls(services + self.program_loading("native"), self.folder)

    def test_a_plugin_never_loaded_fails(self):
        log = self.program_loading("native").replace("qwindows.dll", "qminimal.dll")
        with self.assertRaisesRegex(Failure, "never loaded the shipped qwindows.dll"):
            check_shipped_dlls(log, self.folder)

    def test_no_start_of_the_program_fails(self):
        log = self.program_loading("native").replace("sopa-de-letras.exe", "setup.exe")
        with self.assertRaisesRegex(Failure, "names no start of sopa-de-letras.exe"):
            check_shipped_dlls(log, self.folder)


if __name__ == "__main__":
    unittest.main()

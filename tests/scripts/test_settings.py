"""Tests of the one reader of the project's settings (script/lib/settings.py),
which the Python tools read directly and the bash scripts through
common.bash."""

import os
import subprocess
import tempfile
import unittest

from harness import Failure
from settings import LIB, host_release, read_project, read_settings, wine_settings


class Files(unittest.TestCase):

    def file(self, text):
        with tempfile.NamedTemporaryFile("w", delete=False) as file:
            file.write(text)
        self.addCleanup(os.unlink, file.name)
        return file.name

    def test_values_stand_as_written_in_order(self):
        self.assertEqual(list(read_settings(self.file("# note\n\nb=1=2\na= x \n")).items()),
                         [("b", "1=2"), ("a", " x ")])

    def test_a_line_that_is_not_key_value_fails(self):
        with self.assertRaisesRegex(Failure, "'oops' is not a KEY=VALUE line"):
            read_settings(self.file("a=1\noops\n"))

    def test_the_project_line_may_span_lines(self):
        cmake = self.file('cmake_minimum_required(VERSION 3.25)\nproject(sopa\n  VERSION 2.3.4\n'
                          '  DESCRIPTION "Generador de Sopa de Letras"\n  LANGUAGES CXX)\n')
        self.assertEqual(read_project(cmake), ("2.3.4", "Generador de Sopa de Letras"))
        with self.assertRaisesRegex(Failure, "no DESCRIPTION"):
            read_project(self.file("project(sopa VERSION 1.0)\n"))

    def test_os_release_is_read_as_shell_quotes_it(self):
        release = host_release(self.file('PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\n'
                                          "ID=debian\nVERSION_ID='13'\n# VERSION_CODENAME=x\n"))
        self.assertEqual(release, {"host_id": "debian", "host_codename": "", "host_version": "13",
                                   "host_name": "Debian GNU/Linux 13 (trixie)"})
        self.assertEqual(host_release(self.file(""))["host_name"], "an unknown system")


class Wine(unittest.TestCase):

    def test_the_callers_debug_channels_win_and_its_overrides_come_last(self):
        settings = wine_settings("/p", {"WINEDEBUG": "+loaddll", "WINEDLLOVERRIDES": "dwmapi=b"})
        self.assertEqual(settings["WINEDEBUG"], "+loaddll")
        self.assertTrue(settings["WINEDLLOVERRIDES"].endswith("=n,b;dwmapi=b"))
        self.assertEqual(settings["WINEPREFIX"], "/p")
        self.assertEqual(wine_settings("/p", {})["WINEDEBUG"], "-all,err+all")

    def test_bash_gets_what_python_reads(self):
        """common.bash's use_wine and read_project evaluate this module's
        answer: the same values, quotes and semicolons included."""
        script = ('source "$1/common.bash" && use_wine "/a prefix" && read_project && '
                  'printf "%s\\0" "$WINEDLLOVERRIDES" "$WINEPREFIX" "$sopa_title" && wine_native_dlls')
        result = subprocess.run(["bash", "-c", script, "bash", str(LIB)], capture_output=True,
                                text=True, check=True, env=dict(os.environ, WINEDEBUG=""))
        overrides, prefix, title, dlls = result.stdout.split("\0")
        self.assertEqual(overrides, wine_settings("/a prefix", {})["WINEDLLOVERRIDES"])
        self.assertEqual(prefix, "/a prefix")
        self.assertEqual(title, read_project()[1])
        self.assertIn("libzip", dlls.split())
        self.assertIn("qt6core", dlls.split())  # lower case, as Windows matches names


if __name__ == "__main__":
    unittest.main()

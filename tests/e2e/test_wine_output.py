"""Tests of what the end-to-end run reads from Wine's output: the icacls
command lines that an installer ran, and which DLLs the ZIP's program loaded,
each over lines as Wine 8 prints them. Run by script/windows-e2e before the
run, with tests/e2e beside the window driver of script/lib."""

import tempfile
import unittest
from pathlib import Path

from harness import Failure
from installer import ICACLS, icacls_runs
from steps_zip import check_shipped_dlls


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

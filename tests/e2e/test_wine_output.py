"""Tests of what the end-to-end run reads from Wine's output: the folders
that NSIS made in a temporary folder, and which DLLs the ZIP's program loaded,
each over lines as Wine 8 prints them. Run by script/windows-e2e before the
run, with tests/e2e beside the window driver of script/lib."""

import tempfile
import unittest
from pathlib import Path

from harness import Failure
from installer import temporary_folders_made
from steps_zip import check_shipped_dlls


class TemporaryFoldersMade(unittest.TestCase):
    """NSIS's folders in a temporary folder, read from the folders that Wine's
    file channel names among a program's other output."""

    def test_only_nsis_folders_in_their_windows_names(self):
        # As Wine prints them: debugstr_w, backslashes doubled.
        output = (rb'0034:trace:file:CreateDirectoryW L"\\\\?\\Z:\\root\\.config"' b"\n"
                  rb"0024:err:ole:something else" b"\n"
                  rb'0024:trace:file:CreateDirectoryW L"C:\\users\\root\\Temp\\nsmd272.tmp"' b"\n"
                  rb'0024:trace:file:CreateDirectoryW L"C:\\x\\licenses"' b"\n"
                  rb'0024:trace:file:CreateDirectoryW L"C:\\windows\\temp\\~nsuA.tmp"' b"\n"
                  rb'0024:trace:file:CreateDirectoryW L"C:\\x\\nsis.tmp\\plugins"' b"\n")
        self.assertEqual(temporary_folders_made(output),
                         [r"C:\users\root\Temp\nsmd272.tmp", r"C:\windows\temp\~nsuA.tmp"])
        self.assertEqual(temporary_folders_made(b"0024:err:ole:nothing made\n"), [])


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

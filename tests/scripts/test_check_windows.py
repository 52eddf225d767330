"""Tests of the Windows downloads' check (script/lib/check_windows.py and the
modules it runs): what it reads in the headers of small programs built here
with MinGW-w64, with and without each flag; the manifest of such a program;
the installer's Spanish strings; the build's compile commands; the .msi's
files against its folder."""

import calendar
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

import check_installer_texts
import check_manifest
import check_msi
from check_windows import (Failure, compile_resources, flag_faults, llvm_rc, module_faults, pe_headers,
                           unhardened_sources)
from settings import ROOT, read_project

GCC = "x86_64-w64-mingw32-gcc"
SOURCE = """#include <string.h>
int copy(const char *s) { char b[64]; strcpy(b, s); return b[0]; }
int main(int c, char **v) { return copy(v[0]); }
"""
MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level="{level}" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application>
    {systems}
  </application></compatibility>
</assembly>
"""
WINDOWS_10 = '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
WINDOWS_8_1 = '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>'


@unittest.skipUnless(shutil.which(GCC), "MinGW-w64 is not installed (script/bootstrap installs it)")
class Modules(unittest.TestCase):
    """Programs built as the folder's are, then with one thing left out."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.here = Path(cls.folder.name)
        (cls.here / "a.c").write_text(SOURCE)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def build(self, name, *options, resources=None):
        objects = []
        if resources:
            (self.here / f"{name}.xml").write_text(resources)
            (self.here / f"{name}.rc").write_text(f'1 24 "{name}.xml"\n')
            subprocess.run(["x86_64-w64-mingw32-windres", f"{name}.rc", "-O", "coff", "-o",
                            f"{name}.res.o"], cwd=self.here, check=True)
            objects.append(f"{name}.res.o")
        subprocess.run([GCC, "-O2", "a.c", *objects, "-o", f"{name}.exe", *options], cwd=self.here,
                       check=True)
        return self.here / f"{name}.exe"

    def test_each_flag_and_rule_left_out_is_named(self):
        cases = [
            ("built as shipped", ["-s", "-fstack-protector-strong"], []),
            ("no DEP", ["-s", "-fstack-protector-strong", "-Wl,--disable-nxcompat"],
             ["lacks NX_COMPAT"]),
            ("ASLR below 4 GiB only", ["-s", "-fstack-protector-strong",
                                       "-Wl,--disable-high-entropy-va"], ["lacks HIGH_ENTROPY_VA"]),
            ("no relocations, so no ASLR", ["-s", "-fstack-protector-strong",
                                            "-Wl,--disable-reloc-section"],
             ["lacks DYNAMIC_BASE", "lacks HIGH_ENTROPY_VA", "has no relocations"]),
            ("no stack protector", ["-s"], ["is not built with the stack protector"]),
            ("not stripped", ["-g", "-fstack-protector-strong"], ["is not stripped"]),
        ]
        for case, options, expected in cases:
            with self.subTest(case):
                faults = module_faults("a.exe", pe_headers(self.build("m", *options)),
                                       {"libssp-0.dll"})
                self.assertEqual(len(faults), len(expected), faults)
                for fault, part in zip(faults, expected):
                    self.assertIn(part, fault)

    def test_an_import_neither_shipped_nor_windows_own_is_named(self):
        headers = pe_headers(self.build("imports", "-s", "-fstack-protector-strong"))
        self.assertEqual(module_faults("a.exe", headers, {"libssp-0.dll"}), [])
        self.assertEqual(module_faults("a.exe", headers, set()),
                         ["a.exe imports libssp-0.dll, which is neither in the folder nor a "
                          "Windows system DLL"])

    def test_the_installers_flags_leave_relocations_to_be_said(self):
        # As NSIS's stubs are: DYNAMIC_BASE and the rest set, and the COFF
        # header's "relocations stripped".
        program = self.build("stub", "-s")
        data = bytearray(program.read_bytes())
        characteristics = int.from_bytes(data[0x3C:0x40], "little") + 4 + 18
        data[characteristics] |= 1
        program.write_bytes(data)
        headers = pe_headers(program)
        self.assertTrue(headers.relocations_stripped)
        self.assertEqual(flag_faults("the installer", headers, relocations=False), [])
        self.assertEqual(flag_faults("the installer", headers),
                         ["the installer has no relocations, so ASLR cannot move it"])

    def test_the_manifest_asks_for_the_level_on_windows_10(self):
        asked = self.build("asinvoker", "-s", resources=MANIFEST.format(level="asInvoker",
                                                                        systems=WINDOWS_10))
        self.assertIn("level asInvoker, Windows 10/11", check_manifest.check(asked, "asInvoker"))
        faults = [
            ("another level", MANIFEST.format(level="requireAdministrator", systems=WINDOWS_10),
             "execution level"),
            ("Windows 8.1 only", MANIFEST.format(level="asInvoker", systems=WINDOWS_8_1),
             "Windows 10 and 11 are not among"),
            ("no DPI awareness", MANIFEST.format(level="asInvoker", systems=WINDOWS_10),
             "dpiAwareness"),
        ]
        for case, manifest, message in faults:
            with self.subTest(case):
                program = self.build("fault", "-s", resources=manifest)
                with self.assertRaisesRegex(check_manifest.ManifestError, message):
                    check_manifest.check(program, "asInvoker", "PerMonitorV2")


class InstallerTexts(unittest.TestCase):
    PREPROCESSED = ('LangString MUI_TEXT_WELCOME 1034 "Bienvenido$\\r$\\n\n'
                    'pulse Siguiente"\n'
                    'LangString ^ClickNext ${LANG_SPANISH} "Presione Siguiente para continuar."\n'
                    'LangString ^ClickNext 1033 "Click Next to continue."\n')
    STOCK = "# ^Branding\nSistema de instalación\n# ^Completed\nCompletado\n" \
            "# ^SpaceRequired\nEspacio requerido en el directorio\n"

    def test_strings_span_lines_and_only_spanish_ones_count(self):
        self.assertEqual(check_installer_texts.spanish_strings(self.PREPROCESSED),
                         {"MUI_TEXT_WELCOME": "Bienvenido$\\r$\\n\npulse Siguiente",
                          "^ClickNext": "Presione Siguiente para continuar."})

    def test_what_spain_says_is_named_ours_and_nsis_own_unless_replaced(self):
        strings = check_installer_texts.spanish_strings(self.PREPROCESSED)
        self.assertEqual(check_installer_texts.faults(strings, self.STOCK),
                         ["^ClickNext: Presione Siguiente para continuar.",
                          "^SpaceRequired is NSIS's own: Espacio requerido en el directorio"])
        strings["^SpaceRequired"] = "Espacio requerido en la carpeta"
        strings["^ClickNext"] = "Pulse Siguiente para continuar."
        self.assertEqual(check_installer_texts.faults(strings, self.STOCK), [])


class CompileCommands(unittest.TestCase):

    def test_every_source_is_compiled_hardened(self):
        hardened = "g++ -fstack-protector-strong -D_FORTIFY_SOURCE=2 -c"
        self.assertEqual(unhardened_sources([{"file": "a.cpp", "command": hardened},
                                             {"file": "b.c", "command": hardened},
                                             {"file": "c.rc", "command": "windres"}]), [])
        self.assertEqual(unhardened_sources([{"file": "a.cpp", "command": hardened},
                                             {"file": "b.cpp", "command": "g++ -fstack-protector -c"}]),
                         ["b.cpp"])
        self.assertEqual(unhardened_sources([{"file": "c.rc", "command": "windres"}]), ["no file"])


def llvm_rc_installed():
    try:
        return bool(llvm_rc())
    except Failure:
        return False


RESOURCE = """#include <winver.h>
1 VERSIONINFO
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
BEGIN
END
"""
# A folder whose path llvm-rc could read as its /D option.
SLASH_OPTION_FOLDER = Path("/dev/shm")


@unittest.skipUnless(llvm_rc_installed(), "llvm-rc is not installed (script/bootstrap installs llvm)")
@unittest.skipUnless(SLASH_OPTION_FOLDER.is_dir(), f"this machine has no {SLASH_OPTION_FOLDER}")
class Resources(unittest.TestCase):

    def test_a_file_whose_path_reads_as_an_option_compiles(self):
        with tempfile.TemporaryDirectory(dir=SLASH_OPTION_FOLDER) as folder, \
                tempfile.TemporaryDirectory() as scratch:
            rc = Path(folder) / "sopa-de-letras.rc"
            rc.write_text(RESOURCE)
            compile_resources(rc, Path(scratch))
            self.assertGreater((Path(scratch) / "rc/sopa-de-letras.res").stat().st_size, 0)

    def test_what_llvm_rc_refuses_is_said(self):
        with tempfile.TemporaryDirectory() as scratch:
            rc = Path(scratch) / "roto.rc"
            rc.write_text(RESOURCE.replace("END", "", 1))
            with self.assertRaisesRegex(Failure, r"does not compile with .*llvm-rc.*: .+"):
                compile_resources(rc, Path(scratch))


MSI_FOLDER = ROOT / "build/windows-cross/package"


@unittest.skipUnless(shutil.which("msiinfo") and list(MSI_FOLDER.glob("*.msi")),
                     "no .msi built here (script/package windows)")
class Msi(unittest.TestCase):
    """The .msi that script/package windows last made, against its ZIP's folder."""

    def test_a_file_that_differs_from_the_folder_is_named(self):
        version = read_project()[0]
        name = f"sopa-de-letras-{version}-win64"
        with tempfile.TemporaryDirectory() as scratch:
            with zipfile.ZipFile(MSI_FOLDER / f"{name}.zip") as archive:
                archive.extractall(scratch)
            folder = Path(scratch) / name
            msi = MSI_FOLDER / f"{name}.msi"
            # The time the package carries: this test is of its files.
            summary = dict(line.split(": ", 1) for line in
                           check_msi.msiinfo("suminfo", str(msi)).splitlines() if ": " in line)
            epoch = calendar.timegm(time.strptime(summary["Created"]))
            check_msi.check(msi, folder, version, epoch)
            (folder / "Guia.txt").write_text("otra guía\n")
            with self.assertRaisesRegex(check_msi.MsiError, r"'Guia.txt'\] in the package, "
                                        r"\['Guia.txt'\] in the folder"):
                check_msi.check(msi, folder, version, epoch)


if __name__ == "__main__":
    unittest.main()

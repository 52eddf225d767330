"""Tests of which folders script/package windows may replace
(script/lib/package_folder.py): none that holds anything it did not make."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from package_folder import refusal
from settings import ROOT

EARLIER = ["sopa-de-letras-0.9.1-win64.zip", "sopa-de-letras-0.9.1-win64-setup.exe",
           "sopa-de-letras-0.9.1-win64.msi", "Guia-administradores.txt", "SHA256SUMS"]


class PackageFolder(unittest.TestCase):

    def folder(self, *files, folders=()):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        top = Path(scratch.name) / "out"
        top.mkdir()
        for name in folders:
            (top / name).mkdir()
        for name in files:
            (top / name).write_text("x")
        return top

    def test_a_new_an_empty_or_an_earlier_package_folder_may_be_replaced(self):
        for case, folder in (
                ("missing", self.folder() / "new"),
                ("empty", self.folder()),
                ("an earlier package", self.folder(*EARLIER, folders=["_CPack_Packages"])),
                ("an earlier signed package",
                 self.folder(*EARLIER, "sopa-de-letras-0.9.1-win64-signatures.tar"))):
            with self.subTest(case):
                self.assertIsNone(refusal(folder))

    def test_anything_else_is_refused_and_named(self):
        link = self.folder(*EARLIER)
        os.symlink("/etc/passwd", link / "SHA256SUMS.link")
        for case, folder, named in (
                ("a file of another", self.folder(*EARLIER, "notas.txt"), "notas.txt"),
                ("a folder of another", self.folder(folders=["fotos"]), "fotos"),
                ("a download's name as a folder", self.folder(folders=["SHA256SUMS"]), "SHA256SUMS"),
                ("a link", link, "SHA256SUMS.link"),
                ("a file, not a folder", self.folder("x") / "x", "is not a folder")):
            with self.subTest(case):
                self.assertIn(named, refusal(folder) or "")

    def test_package_windows_refuses_before_anything_is_built_and_leaves_the_folder(self):
        folder = self.folder("tesis.docx")
        result = subprocess.run([str(ROOT / "script/package"), "windows", "--output", str(folder)],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("holds what script/package windows did not make (tesis.docx)", result.stderr)
        self.assertNotIn("building", result.stderr)
        self.assertEqual([path.name for path in folder.iterdir()], ["tesis.docx"])


if __name__ == "__main__":
    unittest.main()

"""Tests of the reproducibility check's parts that judge (script/lib/
check_reproducible.py): which files inside two unpacked artefacts differ, and
which work trees may stand for the first build."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from check_reproducible import given_first_build, tree_differences
from harness import Failure


class TreeDifferences(unittest.TestCase):

    def trees(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        first, second = Path(scratch.name, "first"), Path(scratch.name, "second")
        for top in (first, second):
            (top / "usr/bin").mkdir(parents=True)
            (top / "usr/bin/program").write_bytes(b"\x7fELF same")
            os.symlink("program", top / "usr/bin/alias")
        return first, second

    def test_only_the_files_that_differ_are_named(self):
        first, second = self.trees()
        self.assertEqual(tree_differences(first, second), [])
        (second / "usr/bin/program").write_bytes(b"\x7fELF othr")  # same size, other bytes
        (first / "usr/bin/only-first").write_text("x")
        os.unlink(second / "usr/bin/alias")
        os.symlink("elsewhere", second / "usr/bin/alias")
        self.assertEqual(tree_differences(first, second),
                         ["usr/bin/alias", "usr/bin/only-first (only in the first)", "usr/bin/program"])


class GivenFirstBuild(unittest.TestCase):

    def git(self, *arguments):
        return subprocess.run(["git", "-C", str(self.checkout), *arguments], check=True,
                              capture_output=True, text=True).stdout.strip()

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        self.checkout = self.scratch / "checkout"
        self.checkout.mkdir()
        self.git("init", "-q")
        (self.checkout / "file").write_text("one\n")
        self.git("add", "file")
        self.git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "one")

    def test_a_tree_of_another_commit_or_with_changes_is_refused(self):
        commit = self.git("rev-parse", "HEAD")
        with self.assertRaisesRegex(Failure, "not a clean work tree of 0000"):
            given_first_build(self.scratch, "0" * 40, self.checkout)
        (self.checkout / "file").write_text("changed\n")
        with self.assertRaisesRegex(Failure, f"not a clean work tree of {commit}"):
            given_first_build(self.scratch, commit, self.checkout)


if __name__ == "__main__":
    unittest.main()

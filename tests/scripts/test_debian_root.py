"""Tests of the key of script/lib/debian-root's prepared roots: a root kept
from an earlier run is reused only while what it was made from is the same
(the base, the set-up's package list, the mirror's state)."""

import importlib.machinery
import importlib.util
import os
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "script/lib/debian-root"


def load_debian_root():
    loader = importlib.machinery.SourceFileLoader("debian_root", str(SCRIPT))
    spec = importlib.util.spec_from_loader("debian_root", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class PreparedKey(unittest.TestCase):
    debian_root = load_debian_root()

    def setUp(self):
        top = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.root, self.base = top / "root", top / "bookworm-amd64-minbase.tar"
        self.base.write_bytes(b"base")
        (self.root / "root/repo/script").mkdir(parents=True)
        (self.root / "root/repo/script/bootstrap").write_text("packages=(g++ cmake)\n")
        self.lists = self.root / "var/lib/apt/lists"
        self.lists.mkdir(parents=True)
        (self.lists / "deb.debian.org_debian_dists_bookworm_InRelease").write_text("Date: Mon\n")
        (self.lists / "deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages").write_text("x")

    def key(self, suite="bookworm", scope="package"):
        return self.debian_root.prepared_key(self.root, "/root/repo", suite, scope, self.base)

    def test_the_key_follows_what_the_root_is_made_from(self):
        first = self.key()
        self.assertEqual(self.key(), first)
        # The package lists themselves are named by the Release file that signs them.
        (self.lists / "deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages").write_text("y")
        self.assertEqual(self.key(), first)
        def write(path, text):
            return lambda: path.write_text(text)
        # Each change is kept for the next: every key met is new.
        changes = {
            "another scope": (lambda: None, {"scope": "all"}),
            "another suite": (lambda: None, {"suite": "trixie"}),
            "the package list": (write(self.root / "root/repo/script/bootstrap",
                                       "packages=(g++ cmake ninja-build)\n"), {}),
            "the mirror's release": (write(self.lists / "deb.debian.org_debian_dists_bookworm_InRelease",
                                           "Date: Tue\n"), {}),
            "a new release file": (write(self.lists / "security_dists_bookworm-security_InRelease",
                                         "Date: Mon\n"), {}),
            "the base made again": (lambda: os.utime(self.base, ns=(0, 0)), {}),
        }
        seen = {first}
        for change, (make, arguments) in changes.items():
            with self.subTest(change=change):
                make()
                key = self.key(**arguments)
                self.assertNotIn(key, seen)
                seen.add(key)

if __name__ == "__main__":
    unittest.main()

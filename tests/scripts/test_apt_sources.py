"""Tests of the one reading of the host's apt sources (script/lib/apt_sources.py),
which the brand-new roots and the Windows dependencies' source packages take."""

import tempfile
import unittest
from pathlib import Path

from apt_sources import SourcesError, host_entries, release_entries

KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


class HostSources(unittest.TestCase):

    def entries(self, one_line="", **sources):
        """The entries of an /etc/apt with sources.list `one_line` and
        sources.list.d/NAME.sources files."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        etc = Path(folder.name)
        (etc / "sources.list.d").mkdir()
        (etc / "sources.list").write_text(one_line)
        for name, text in sources.items():
            (etc / "sources.list.d" / f"{name}.sources").write_text(text)
        return host_entries(etc)

    def test_deb822_stanzas_multiply_out_and_a_disabled_one_is_left_out(self):
        entries = self.entries(debian=f"""Types: deb deb-src
# a comment between fields
URIs: http://mirror/debian
Suites: bookworm
 bookworm-updates
Components: main contrib
Signed-By: {KEYRING}

Types: deb
URIs: http://mirror/old
Suites: bookworm
Components: main
Enabled: no
""")
        self.assertEqual(entries, [
            ("deb", "http://mirror/debian", "bookworm", ["main", "contrib"], KEYRING),
            ("deb", "http://mirror/debian", "bookworm-updates", ["main", "contrib"], KEYRING),
            ("deb-src", "http://mirror/debian", "bookworm", ["main", "contrib"], KEYRING),
            ("deb-src", "http://mirror/debian", "bookworm-updates", ["main", "contrib"], KEYRING),
        ])

    def test_one_line_entries_keep_their_keyring_and_lose_comments(self):
        entries = self.entries(f"""# deb http://commented/debian bookworm main
deb [arch=amd64 signed-by={KEYRING}] http://mirror/debian bookworm main # note
deb-src http://mirror/debian bookworm main
""", key="Types: deb\nURIs: http://k/\nSuites: bookworm\nComponents: main\n"
         "Signed-By: -----BEGIN PGP PUBLIC KEY BLOCK-----\n")
        self.assertEqual(entries, [
            ("deb", "http://mirror/debian", "bookworm", ["main"], KEYRING),
            ("deb-src", "http://mirror/debian", "bookworm", ["main"], ""),
            ("deb", "http://k/", "bookworm", ["main"], ""),
        ])

    def test_the_releases_entries_are_renamed_and_others_left_out(self):
        entries = [("deb", "http://mirror/debian", "bookworm", ["main"], KEYRING),
                   ("deb-src", "http://mirror/debian", "bookworm", ["main"], KEYRING),
                   ("deb", "http://other/", "nodistro", ["main"], ""),
                   ("deb", "http://mirror/security", "bookworm-security", ["main"], "")]
        self.assertEqual(release_entries(entries, "bookworm", "trixie", kind="deb-src"), (
            [f"deb-src [signed-by={KEYRING}] http://mirror/debian trixie main",
             "deb-src http://mirror/security trixie-security main"],
            ("http://mirror/debian", KEYRING), [KEYRING]))

    def test_no_entry_of_the_release_itself_fails(self):
        with self.assertRaisesRegex(SourcesError, "no 'deb' entry of its suite bookworm"):
            release_entries([("deb", "http://mirror/security", "bookworm-security", ["main"], "")],
                            "bookworm", "bookworm")


if __name__ == "__main__":
    unittest.main()

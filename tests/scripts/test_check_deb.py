"""Tests of the Debian package's check (script/lib/check_deb.py) where it
judges what it read: the release a version names, the Depends field, the
window's icon against the renders, a program that settles in its event loop,
where ldd finds a library, where each part of the check runs."""

import contextlib
import io
import tempfile
import unittest
from pathlib import Path

from check_deb import (check_settles, depended_packages, icon_faults, library_path, places,
                       release_of, window_icons)
from harness import Failure


def render(side, rgba=(10, 120, 200, 255)):
    return bytes(rgba) * (side * side)


def xprop_of(images):
    """_NET_WM_ICON as xprop -notype 32c prints it, of (side, RGBA bytes) images."""
    values = []
    for side, rgba in images:
        values += [side, side]
        for i in range(side * side):
            r, g, b, a = rgba[4 * i:4 * i + 4]
            values.append(a << 24 | r << 16 | g << 8 | b)
    return "_NET_WM_ICON = " + ", ".join(map(str, values)) + "\n"


class Release(unittest.TestCase):

    def test_the_version_names_the_release(self):
        for version, release in (("1.0.0~deb12", "bookworm"), ("1.0.0~deb13", "trixie")):
            with self.subTest(version):
                self.assertEqual(release_of(version), release)
        for version in ("1.0.0", "1.0.0~deb14", "1.0.0~deb12+b1"):
            with self.subTest(version), self.assertRaisesRegex(Failure, "names neither"):
                release_of(version)

    def test_depends_names_each_alternative_without_versions(self):
        self.assertEqual(depended_packages("libc6 (>= 2.34), libqt6core6 (>= 6.4) | libqt6core6t64,"
                                           " qt6-qpa-plugins"),
                         {"libc6", "libqt6core6", "libqt6core6t64", "qt6-qpa-plugins"})


class Places(unittest.TestCase):
    HOST = ("bookworm", "amd64")

    def test_the_contents_are_judged_natively_and_the_program_runs_on_its_own_system(self):
        rows = {
            "the host's own package: all here": (
                ("bookworm", "amd64"), [(self.HOST, ["contents", "runs"])]),
            "the other release's: one root of it": (
                ("trixie", "amd64"), [(("trixie", "amd64"), ["contents", "runs"])]),
            "arm64 of the host's release: lint here, the program in an arm64 root": (
                ("bookworm", "arm64"), [(self.HOST, ["contents"]), (("bookworm", "arm64"), ["runs"])]),
            "arm64 of the other release: lint in an amd64 root of it": (
                ("trixie", "arm64"), [(("trixie", "amd64"), ["contents"]), (("trixie", "arm64"), ["runs"])]),
        }
        for name, (package, expected) in rows.items():
            with self.subTest(name):
                self.assertEqual(places(*package, self.HOST), expected)

    def test_a_part_asked_alone_runs_alone(self):
        self.assertEqual(places("trixie", "arm64", ("trixie", "arm64"), ("runs",)),
                         [(("trixie", "arm64"), ["runs"])])
        self.assertEqual(places("trixie", "arm64", ("trixie", "amd64"), ("contents",)),
                         [(("trixie", "amd64"), ["contents"])])


class LibraryPath(unittest.TestCase):
    # ldd of an arm64 program: the loader is among its NEEDED libraries, and
    # ldd gives it no "=>".
    ldd = """\tlinux-vdso.so.1 (0x0000ffff8d7e1000)
\tlibQt6Widgets.so.6 => /lib/aarch64-linux-gnu/libQt6Widgets.so.6 (0x0000ffff8d000000)
\tlibzip.so.4 => not found
\t/lib/ld-linux-aarch64.so.1 (0x0000ffff8d7a4000)
"""

    def test_each_line_form_of_ldd(self):
        for library, path in (("libQt6Widgets.so.6", "/lib/aarch64-linux-gnu/libQt6Widgets.so.6"),
                              ("ld-linux-aarch64.so.1", "/lib/ld-linux-aarch64.so.1"),
                              ("libzip.so.4", None),
                              ("libstdc++.so.6", None),
                              ("aarch64.so.1", None)):
            with self.subTest(library):
                self.assertEqual(library_path(self.ldd, library), path)


class WindowIcon(unittest.TestCase):
    renders = {side: render(side) for side in (16, 24)}

    def test_the_renders_shown_are_the_icon(self):
        icons = window_icons(xprop_of(self.renders.items()))
        self.assertEqual([size for size, _ in icons], [(16, 16), (24, 24)])
        self.assertEqual(icon_faults(icons, self.renders), [])

    def test_a_pixel_of_another_colour_is_counted(self):
        shown = bytearray(self.renders[24])
        shown[4 * 7:4 * 7 + 3] = b"\xff\x00\x00"
        faults = icon_faults(window_icons(xprop_of([(16, self.renders[16]), (24, shown)])),
                             self.renders)
        self.assertEqual(faults, ["1 of the window icon's 24 px pixels differ from sopa-de-letras-24.rgba"])

    def test_the_colour_of_an_invisible_pixel_does_not_count(self):
        clear = {16: render(16, (10, 120, 200, 0))}
        shown = render(16, (0, 0, 0, 0))
        self.assertEqual(icon_faults(window_icons(xprop_of([(16, shown)])), clear), [])

    def test_a_size_missing_or_twice_fails(self):
        for sides in ([16], [16, 16, 24]):
            with self.subTest(sides):
                icons = window_icons(xprop_of([(side, self.renders[side]) for side in sides]))
                self.assertRegex(icon_faults(icons, self.renders)[0], "holds the sizes")

    def test_no_icon_at_all_fails(self):
        with self.assertRaisesRegex(Failure, "no _NET_WM_ICON"):
            window_icons("_NET_WM_ICON:  not found.\n")


class Settles(unittest.TestCase):
    """Stand-in programs: one that waits, one that ends, one that never rests."""

    def settle(self, command, seconds=5):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        with contextlib.redirect_stderr(io.StringIO()):
            check_settles(command, folder.name, Path(folder.name) / "log", seconds)

    def test_a_program_waiting_for_events_settles(self):
        self.settle(["sleep", "60"])

    def test_a_program_that_ends_fails_with_what_it_said(self):
        with self.assertRaisesRegex(Failure, "ended with 3: no display"):
            self.settle(["sh", "-c", "echo no display; exit 3"])

    def test_a_program_that_keeps_computing_never_settles(self):
        with self.assertRaisesRegex(Failure, "waited 1 s for the program to wait in its event loop"):
            self.settle(["sh", "-c", "while :; do :; done"], seconds=1)


if __name__ == "__main__":
    unittest.main()

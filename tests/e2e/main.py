#!/usr/bin/env python3
"""Runs what a Windows user downloads under Wine, as users would, on a
virtual X display of its own, in one fresh Wine prefix: the groups of steps
named in STEP_GROUPS, in order, each a module of this folder that says what
it does (steps_zip: the ZIP in its own folder and another; steps_per_user:
the installer for one user, through its window and silently, the guides,
and its uninstaller through its window; steps_all_users: for all users, with a second user, and its
uninstaller; steps_msi: the Windows Installer package with msiexec /qn, as IT
deploys it, its upgrade, its meeting with the setup .exe, and its removal).

    script/windows-e2e [PACKAGE_DIR] [--pictures DIR] [--signed CAFILE] [--groups G,...]

PACKAGE_DIR is the folder that script/package windows filled
(build/windows-cross/package by default). Every wait is bounded and names
what it saw last; a failure keeps the screen, the failure and the output of
every Wine program of the run in a folder of its own under
build/windows-e2e-failures/ (script/package windows replaces PACKAGE_DIR).
--pictures keeps one picture of each installer and uninstaller page, and
one of the teacher's guide opened from its Start-menu entry. --signed runs
on a set that script/package windows signed, with the group steps_signed
last: every signature, of the downloads and of what they install, verifies
against CAFILE. --groups runs only the groups named (steps_signed among them
with --signed). Runs side by side do not meet: each has its own display,
prefix, scratch folder and second user. SOPA_E2E_KEEP=1 keeps the scratch
folder.
"""

import argparse
import importlib
import os
import shutil
import sys
import tempfile
import time
import traceback
from pathlib import Path

from context import Run
import harness
from document_check import build_checker
from harness import Failure, say
from names import VERSION
from prefix import prepare_prefix
from screen import Display, Screen
from settings import LIB, ROOT, sample_request, wine_settings
from wine import Wine

# Each group is a module of this folder with run_steps(context), run in this
# order: a new group is its module and its name here.
STEP_GROUPS = ("steps_zip", "steps_per_user", "steps_all_users", "steps_msi")

TOOLS = ("wine", "wineboot", "wineserver", "Xvfb", "xauth", "xdotool", "import", "unzip",
         "setpriv", "useradd", "wixl", "msibuild", "msiinfo", "x86_64-w64-mingw32-gcc")


def run_on_display(arguments, scratch, failures):
    display = Display(scratch)
    display_environment = display.start()
    home = scratch / "home"
    home.mkdir()
    (scratch / "logs").mkdir()
    prefix = scratch / "prefix"
    # Wine keeps to the scratch folder: its home, no menu entries or file
    # associations on this machine, no downloads of Mono or Gecko, and the
    # stand-in opener first on PATH. Wine reads this machine's file names in
    # the locale's charset: UTF-8, or the folder with accents would reach
    # Windows programs garbled. Qt's messages go to the program's standard
    # error, which each program's log keeps (Wine withholds QT_ variables, and
    # Windows finds a name whatever its case).
    environment = dict(os.environ, **display_environment, **wine_settings(prefix),
                       HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(home / ".local" / "share"), LC_ALL="C.UTF-8",
                       PATH=f"{LIB / 'bin'}:{os.environ['PATH']}", Qt_FORCE_STDERR_LOGGING="1")
    environment.pop("WAYLAND_DISPLAY", None)
    wine = Wine(prefix, environment, scratch / "logs")
    screen = Screen(environment, arguments.pictures)
    context = Run(wine=wine, screen=screen, checker=arguments.checker, zip_file=arguments.zip,
                  setup=arguments.setup, msi=arguments.msi, msi_source=arguments.msi_source,
                  request=sample_request(), scratch=scratch,
                  failures=failures, second_user=f"sopa-e2e-{display.name[1:]}",
                  signed_by=arguments.signed)
    say(f"a fresh Wine prefix, on display {display.name}")
    try:
        prepare_prefix(context)
        for group in arguments.groups:
            started = time.monotonic()
            importlib.import_module(group).run_steps(context)
            say(f"{group}: done in {time.monotonic() - started:.0f} s")
        say(f"passed; {screen.walks_made_again} window searches met a window destroyed "
            "under them and were made again")
        return 0
    except Failure as failure:
        say(str(failure))
        context.keep_failure(str(failure))
        return 1
    except Exception:
        context.keep_failure(traceback.format_exc())
        raise
    finally:
        wine.stop()
        display.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", maxsplit=1)[0])
    parser.add_argument("package_dir", nargs="?", default="build/windows-cross/package")
    parser.add_argument("--pictures", help="keep a picture of each installer page here")
    parser.add_argument("--signed", metavar="CAFILE", type=Path,
                        help="a signed set: check its signatures against this CA too")
    parser.add_argument("--groups", help="the groups of steps to run, by name, comma-separated")
    arguments = parser.parse_args()
    harness.name = "windows-e2e"
    groups = list(STEP_GROUPS) + (["steps_signed"] if arguments.signed else [])
    if arguments.groups:
        chosen = arguments.groups.split(",")
        unknown = sorted(set(chosen) - set(groups))
        if unknown:
            parser.error(f"no such group: {', '.join(unknown)} (these: {', '.join(groups)})")
        groups = [group for group in groups if group in chosen]
    arguments.groups = groups
    if arguments.signed:
        arguments.signed = arguments.signed.resolve()
        if not arguments.signed.is_file():
            parser.error(f"--signed: no CA file {arguments.signed}")

    os.chdir(ROOT)
    package_dir = Path(arguments.package_dir).resolve()
    arguments.zip = package_dir / f"sopa-de-letras-{VERSION}-win64.zip"
    arguments.setup = package_dir / f"sopa-de-letras-{VERSION}-win64-setup.exe"
    arguments.msi = package_dir / f"sopa-de-letras-{VERSION}-win64.msi"
    # Beside the package folder in the build tree, as cmake/packaging.cmake
    # configured it.
    arguments.msi_source = package_dir.parent / "packaging" / "sopa-de-letras.wxs"
    downloads = (arguments.zip, arguments.setup, arguments.msi)
    if "steps_msi" in arguments.groups:
        downloads += (arguments.msi_source,)
    if not all(path.is_file() for path in downloads):
        say(f"no {', '.join(map(str, downloads))}: run script/package windows")
        return 1
    for tool in TOOLS + (("osslsigncode",) if arguments.signed else ()):
        if not shutil.which(tool):
            say(f"{tool} is not installed (run script/bootstrap)")
            return 1
    arguments.checker = build_checker()
    if arguments.pictures:
        arguments.pictures = Path(arguments.pictures).resolve()
        arguments.pictures.mkdir(parents=True, exist_ok=True)
    # A folder for this run's failure that no other run names.
    failures = (ROOT / "build" / "windows-e2e-failures" /
                f"{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}")
    scratch = Path(tempfile.mkdtemp(prefix="windows-e2e-"))
    # The second user must reach the prefix through the scratch folder.
    scratch.chmod(0o711)
    try:
        return run_on_display(arguments, scratch, failures)
    finally:
        if os.environ.get("SOPA_E2E_KEEP"):
            say(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

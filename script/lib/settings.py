"""The project line, the settings files, the Wine environment and the host's
release, read by the bash scripts' own reader (script/lib/common.bash through
script/lib/print-settings), so that both languages read them by one rule."""

import subprocess
from pathlib import Path

from harness import Failure

LIB = Path(__file__).resolve().parent
ROOT = LIB.parent.parent


def print_settings(*arguments):
    """The KEY=VALUE records that script/lib/print-settings prints, in order."""
    result = subprocess.run(["bash", str(LIB / "print-settings"), *arguments],
                            capture_output=True, check=False)
    if result.returncode != 0:
        raise Failure(result.stderr.decode(errors="replace").strip())
    records = result.stdout.decode().split("\0")[:-1]
    return dict(record.split("=", 1) for record in records)


def read_project():
    """The version and the window's title (its DESCRIPTION), from the
    project(...) line of CMakeLists.txt."""
    project = print_settings("project")
    return project["sopa_version"], project["sopa_title"]


def sample_request():
    """The request typed into the window, its inputs in the window's order."""
    return print_settings("file", str(LIB / "sample-request"))


def wine_settings(prefix):
    """The environment of every Wine program of the project, for `prefix`."""
    return print_settings("wine", str(prefix))


def host_release():
    """The host's system from /etc/os-release: host_id, host_codename,
    host_version and host_name (ID, VERSION_CODENAME, VERSION_ID, PRETTY_NAME)."""
    return print_settings("host")

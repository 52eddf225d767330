#!/usr/bin/python3
"""The project's settings, read here alone: the version and the window's title
from the project(...) line of CMakeLists.txt, the KEY=VALUE files of
script/lib (wine.env, sample-request) and the environment of every Wine
program. The bash scripts ask this module for them:

    script/lib/settings.py project            the version and the title, a line each
    script/lib/settings.py shell wine PREFIX  the exports of the Wine settings and
                                              wine_native_dlls=(...), as bash
                                              assignments to evaluate The host's release is read from
/etc/os-release, which is shell: bash sources it (script/bootstrap runs
before Python is installed), Python reads it by os-release's own rules.
"""

import os
import re
import shlex
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # run as a script: nothing written into the source tree
from harness import Failure  # noqa: E402

LIB = Path(__file__).resolve().parent
ROOT = LIB.parent.parent


def read_project(cmake_lists=ROOT / "CMakeLists.txt"):
    """The version and the window's title (its DESCRIPTION), from the
    project(...) line of CMakeLists.txt."""
    text = Path(cmake_lists).read_text()
    project = re.search(r"^project\(([^)]*)\)", text, re.MULTILINE)
    if not project:
        raise Failure(f"no project(...) line in {cmake_lists}")
    version = re.search(r"\sVERSION\s+([0-9.]+)", project[1])
    if not version:
        raise Failure(f"no VERSION in the project(...) line of {cmake_lists}")
    title = re.search(r'\sDESCRIPTION\s+"([^"]*)"', project[1])
    if not title:
        raise Failure(f"no DESCRIPTION in the project(...) line of {cmake_lists}")
    return version[1], title[1]


def read_settings(path):
    """The KEY=VALUE lines of `path` in order, comments and blank lines
    skipped, each value as it stands (no quoting, nothing trimmed)."""
    settings = {}
    for line in Path(path).read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        if "=" not in line:
            raise Failure(f"{path}: '{line}' is not a KEY=VALUE line")
        key, value = line.split("=", 1)
        settings[key] = value
    return settings


def sample_request():
    """The request typed into the window, its inputs in the window's order."""
    return read_settings(LIB / "sample-request")


def wine_settings(prefix, environment=None):
    """The environment of every Wine program of the project, for `prefix`: the
    settings of wine.env, where a WINEDEBUG that the caller set wins and DLL
    overrides that it set come after the project's (Wine lets the later win)."""
    environment = os.environ if environment is None else environment
    settings = read_settings(LIB / "wine.env")
    if environment.get("WINEDEBUG"):
        settings["WINEDEBUG"] = environment["WINEDEBUG"]
    if environment.get("WINEDLLOVERRIDES"):
        settings["WINEDLLOVERRIDES"] = (settings.get("WINEDLLOVERRIDES", "") + ";" +
                                        environment["WINEDLLOVERRIDES"]).lstrip(";")
    settings["WINEPREFIX"] = str(prefix)
    return settings


def wine_native_dlls():
    """The DLLs that wine.env has Wine look for as built before its own (its
    WINEDLLOVERRIDES entries of =n,b), in lower case."""
    overrides = read_settings(LIB / "wine.env").get("WINEDLLOVERRIDES", "")
    dlls = []
    for group in overrides.split(";"):
        names, _, mode = group.rpartition("=")
        if mode == "n,b":
            dlls += [name.lower() for name in names.split(",")]
    return dlls


def host_release(os_release="/etc/os-release"):
    """The host's system from /etc/os-release: host_id, host_codename,
    host_version and host_name (ID, VERSION_CODENAME, VERSION_ID, PRETTY_NAME),
    each empty when the file does not name it (the name is then "an unknown
    system"). Its values are quoted as in shell."""
    try:
        text = Path(os_release).read_text()
    except OSError as error:
        raise Failure(f"cannot read {os_release}: {error}") from error
    fields = {}
    for line in text.splitlines():
        key, separator, value = line.strip().partition("=")
        if separator and re.fullmatch(r"[A-Z_][A-Z0-9_]*", key):
            try:
                fields[key] = "".join(shlex.split(value))
            except ValueError:
                raise Failure(f"{os_release}: '{line}' is not quoted as in shell") from None
    return {"host_id": fields.get("ID", ""), "host_codename": fields.get("VERSION_CODENAME", ""),
            "host_version": fields.get("VERSION_ID", ""),
            "host_name": fields.get("PRETTY_NAME") or "an unknown system"}


USAGE = "usage: settings.py project | shell wine PREFIX"


def main(argv):
    try:
        if argv == ["project"]:
            print("\n".join(read_project()))
        elif len(argv) == 3 and argv[:2] == ["shell", "wine"]:
            for key, value in wine_settings(argv[2]).items():
                print(f"export {key}={shlex.quote(value)}")
            print(f"wine_native_dlls=({' '.join(map(shlex.quote, wine_native_dlls()))})")
        else:
            raise Failure(USAGE)
    except Failure as failure:
        print(f"settings.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Two small Windows programs of the run's own, built from probes/ with
MinGW-w64 into the scratch folder: the probe, which leaves a line in
C:\\probe-runs.txt when it runs (a planted uninstaller, or what the
installer's last page starts), and the launcher, which starts a command line
verbatim, as Windows starts the command lines of the registry, optionally
with a standard user's (filtered) token."""

import re
from pathlib import Path

from harness import Failure, run

SOURCES = Path(__file__).resolve().parent / "probes"
COMPILER = "x86_64-w64-mingw32-gcc"
RUNS = "probe-runs.txt"
RUN_LINE = re.compile(r"^(?P<path>.*)\|raised=(?P<raised>\d+)\|type=(?P<type>\d+)$")


def built(context, name, *flags):
    """probes/NAME.c built once a run, as NAME.exe in the scratch folder."""
    program = context.scratch / "probes" / f"{name}.exe"
    if not program.is_file():
        program.parent.mkdir(exist_ok=True)
        result = run([COMPILER, "-O2", "-Wall", "-Wextra", "-Werror", "-municode", *flags,
                      str(SOURCES / f"{name}.c"), "-o", str(program)], 120)
        if result.returncode != 0:
            raise Failure(f"{COMPILER} could not build probes/{name}.c: "
                          f"{result.stderr.decode(errors='replace')}")
    return program


def plant(context, folder, name):
    """The probe copied into `folder` as `name`; returns its path."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / name
    target.write_bytes(built(context, "probe", "-mwindows").read_bytes())
    return target


def runs(context):
    """What the probe's runs left: [{path, raised, type}], oldest first."""
    marks = context.wine.prefix / "drive_c" / RUNS
    if not marks.exists():
        return []
    return [parse_run(line) for line in marks.read_text(encoding="utf-8").splitlines()]


def parse_run(line):
    match = RUN_LINE.match(line)
    if not match:
        raise Failure(f"{RUNS} holds a line that the probe does not write: {line!r}")
    return {"path": match["path"], "raised": int(match["raised"]), "type": int(match["type"])}


def forget_runs(context):
    (context.wine.prefix / "drive_c" / RUNS).unlink(missing_ok=True)


def line_file(context, line):
    """`line` in a file of the prefix for the launcher; returns its Windows path."""
    path = context.wine.prefix / "drive_c" / "launch-line.txt"
    path.write_text(line + "\n", encoding="utf-8")
    return context.wine.windows_path(path)


def launch(context, line, timeout=180, debug=None, wines_zlib=False):
    """Runs the command line `line` as Windows runs a registry's command
    line, to its end; returns the result (exit code, output). See run_wine
    for `wines_zlib`."""
    return run_wine(context, [built(context, "launch"), line_file(context, line)], timeout,
                    debug, wines_zlib)


def run_wine(context, arguments, timeout=180, debug=None, wines_zlib=False):
    """A Wine program run to its end, with Wine debug channels `debug`
    added. `wines_zlib`: Wine's own zlib1.dll for Wine's own DLLs. Wine's
    user32 imports zlib1 (Windows' does not), and the run's settings look
    for the shipped one first: an uninstaller run in the program's folder
    would load the folder's and so keep it from being removed."""
    wine = context.wine
    environment = wine.environment()
    if debug:
        environment["WINEDEBUG"] += "," + debug
    if wines_zlib:
        overrides = environment["WINEDLLOVERRIDES"].replace("zlib1,", "")
        if overrides == environment["WINEDLLOVERRIDES"]:
            raise Failure(f"WINEDLLOVERRIDES names no shipped zlib1: {overrides}")
        environment["WINEDLLOVERRIDES"] = overrides + ";zlib1=b"
    return run(wine.command("wine", *map(str, arguments)), timeout, env=environment)


def start_limited(context, line):
    """Starts `line` with the filtered token of a standard user's programs
    and returns at once."""
    return context.wine.start(built(context, "launch"), "/limited", line_file(context, line))

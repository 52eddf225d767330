"""The project's document checker (tests/hardening/check-puzzle-document of
the Linux build), which reads a saved puzzle document as the tests do: the
Windows end-to-end run checks the document the Windows program wrote under
Wine with it, script/check deb the one the installed package wrote."""

import fcntl
import os
import subprocess
import sys
from pathlib import Path

from harness import Failure, run
from settings import ROOT


def build_checker():
    """check-puzzle-document of the Linux build, built: the dev build's, or
    that of the build folder in SOPA_LINUX_BUILD."""
    linux_build = Path(os.environ.get("SOPA_LINUX_BUILD", ROOT / "build/dev")).resolve()
    linux_build.parent.mkdir(parents=True, exist_ok=True)
    # script/test builds the dev build beside, under this lock: one build at a time in a folder.
    with open(f"{linux_build}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (linux_build / "CMakeCache.txt").is_file():
            subprocess.run(["cmake", "--preset", "dev", "-B", str(linux_build)], check=True, cwd=ROOT,
                           stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(linux_build), "--target", "check-puzzle-document"],
                       check=True, stdout=sys.stderr)
    return linux_build / "tests" / "hardening" / "check-puzzle-document"


def check(checker, document, request):
    """Fails unless `document` is the puzzle that `request` (the sample
    request's keys) asked for: its title, a grid of its side holding every
    word, the word table listing them."""
    words = [word.strip().upper() for word in request["words"].split(",")]
    result = run([str(checker), str(document), request["title"], request["grid_size"], *words], 60)
    if result.returncode != 0:
        raise Failure(f"{document} is not the puzzle asked for: "
                      f"{result.stderr.decode(errors='replace').strip()}")

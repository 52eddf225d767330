"""What the window drivers and the checks share (the Windows end-to-end run,
script/lib/drive-window, script/check): their failure, their messages, their
bounded waits and their bounded commands."""

import subprocess
import sys
import time
from pathlib import Path


class Failure(Exception):
    """What the run found wrong."""


# The name that messages begin with: each driver sets its own; until then,
# that of the program that runs.
name = Path(sys.argv[0]).name


def say(text):
    print(f"{name}: {text}", file=sys.stderr, flush=True)


def run(command, timeout, **options):
    """Runs `command`, its output kept; fails when it does not end in time."""
    try:
        return subprocess.run(command, capture_output=True, timeout=timeout, check=False,
                              **options)
    except subprocess.TimeoutExpired as error:
        raise Failure(f"{command[0]} did not end within {timeout} s: {command}") from error


def wait_for(what, look, accept, seconds, tries=1, before_retry=None):
    """Looks (look()) until accept() takes what was seen, and returns that,
    for at most `seconds` a try. When a try runs out, what was last seen is
    named; when tries remain, it says so, calls before_retry() and waits
    again: only for what Wine does now and then (a window that never shows,
    a focus that went astray), never for what the program itself does."""
    for attempt in range(1, tries + 1):
        deadline = time.monotonic() + seconds
        while True:
            try:
                seen = look()
            except Failure as failure:
                raise Failure(f"waiting for {what}: {failure}") from failure
            if accept(seen):
                return seen
            if time.monotonic() >= deadline:
                break
            time.sleep(0.2)
        if attempt < tries:
            say(f"waited {seconds} s for {what}, saw {describe(seen)} "
                f"(try {attempt} of {tries}); trying again")
            before_retry()
    raise Failure(f"waited {seconds} s for {what}" + (f", {tries} times" if tries > 1 else "") +
                  f"; saw {describe(seen)}")


def describe(seen):
    """How a failure names what a wait saw last."""
    if isinstance(seen, list):
        return f"{len(seen)}: {seen}" if seen else "none"
    return str(seen)

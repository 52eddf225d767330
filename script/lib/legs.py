#!/usr/bin/env python3
"""Runs the legs of script/test side by side, each with a log of its own.

    script/lib/legs.py --logs DIR [--parallel N] [--favour LEG]... [--beside LEG]...
                       [--after LEG=LEG,...]... -- LEG=COMMAND...

Each COMMAND is a shell command line (bash -c). At most N legs run at once (all
of them by default), started in the order given: the long ones go first. A
leg's output goes to DIR/LEG.log alone; a line says when it starts and when it
ends, and a failed leg's log is printed as soon as it fails (its last lines,
each prefixed with the leg's name). The run ends with a line per leg and a
last line that says whether every leg passed; it exits 1 when one failed.

--after LEG=FIRST,... starts LEG once the legs FIRST,... have passed; when
one of them fails, LEG is not run and fails too.

A leg named by --beside waits far more than it computes (Wine's programs,
mostly): it takes no place among the N, and runs beside them.

The legs named by --favour have the processors first: the others run at nice
10 and take what the favoured ones leave.
"""

import argparse
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

NAME = "test"
# The end of a failed leg's log that is printed; the whole log stays in DIR.
TAIL_LINES = 150
# The end of each failed leg's log printed again before the last lines: a
# reader who sees only the end of the run's output sees every failure there.
RECAP_LINES = 12
# The niceness of the legs not favoured.
YIELDING = 10


def say(message):
    print(f"{NAME}: {message}", flush=True)


def duration(seconds):
    minutes, seconds = divmod(round(seconds), 60)
    return f"{minutes}m{seconds:02d}s"


def parse_leg(text):
    name, separator, command = text.partition("=")
    if not separator or not name or not command or not name.replace("-", "").isalnum():
        raise argparse.ArgumentTypeError(f"'{text}' is not LEG=COMMAND")
    return name, command


def set_session_nice(pid, nice):
    """Gives the session of PID the niceness NICE. With the kernel's automatic
    groups, each session has a share of the processors of its own, whatever
    its processes' niceness: a session that is to yield must say so itself."""
    try:
        Path(f"/proc/{pid}/autogroup").write_text(str(nice))
    except OSError:
        pass   # no automatic groups: the processes' niceness is enough


class Leg:
    def __init__(self, name, command, logs, nice=0):
        self.name, self.command, self.nice = name, command, nice
        self.log = logs / f"{name}.log"
        self.process = None
        self.started = self.ended = None
        self.status = None
        self.cpu = 0.0   # processor seconds of the leg and the children it waited for
        self.after = []
        self.beside = False  # runs beside the capped legs, taking no place

    def start(self):
        self.started = time.monotonic()
        with open(self.log, "wb") as out:
            # A session of its own, so that a leg that is stopped takes its
            # children with it.
            command = ["bash", "-c", self.command]
            if self.nice:
                command = ["nice", "-n", str(self.nice), *command]
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        if self.nice:
            set_session_nice(self.process.pid, self.nice)

    def poll(self):
        if self.process is None or self.status is not None:
            return False
        # wait4, not Popen.poll: it tells the processor time too, which says
        # where a run's time goes on a machine of few processors.
        pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
        if pid == 0:
            return False
        self.status = self.process.returncode = os.waitstatus_to_exitcode(status)
        self.cpu = usage.ru_utime + usage.ru_stime
        self.ended = time.monotonic()
        return True

    def stop(self):
        if self.process is not None and self.status is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def tail(self, count=TAIL_LINES):
        lines = self.log.read_text(errors="replace").splitlines()
        cut = lines[-count:]
        head = [f"({len(lines) - len(cut)} lines before these are in {self.log})"] if len(lines) > len(cut) else []
        return "\n".join(f"{self.name}| {line}" for line in head + cut)


def run(legs, parallel, poll_seconds=0.5):
    """Runs LEGS, at most PARALLEL at a time, each after those it waits for;
    returns the failed ones."""
    waiting, running, failed = list(legs), [], []
    while waiting or running:
        for leg in [leg for leg in waiting if any(first in failed for first in leg.after)]:
            waiting.remove(leg)
            leg.status, leg.started = 1, time.monotonic()
            leg.ended = leg.started
            failed.append(leg)
            say(f"{leg.name}: FAILED, not run: "
                f"{', '.join(first.name for first in leg.after if first in failed)} failed")
        for leg in [leg for leg in waiting if all(first.status == 0 for first in leg.after)]:
            if not leg.beside and sum(not other.beside for other in running) >= parallel:
                continue
            waiting.remove(leg)
            leg.start()
            running.append(leg)
            say(f"{leg.name}: started ({leg.command}){f' at nice {leg.nice}' if leg.nice else ''}")
        if not running:
            continue
        time.sleep(poll_seconds)
        for leg in [leg for leg in running if leg.poll()]:
            running.remove(leg)
            if leg.status == 0:
                say(f"{leg.name}: passed in {duration(leg.ended - leg.started)} "
                    f"(processors {duration(leg.cpu)})")
            else:
                failed.append(leg)
                print(leg.tail(), flush=True)
                say(f"{leg.name}: FAILED (exit code {leg.status}) after "
                    f"{duration(leg.ended - leg.started)}; its log: {leg.log}")
    return failed


def main(argv):
    parser = argparse.ArgumentParser(prog="legs.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--logs", required=True, type=Path)
    parser.add_argument("--parallel", type=int, default=0, help="legs at once (0: all)")
    parser.add_argument("--favour", action="append", default=[], metavar="LEG")
    parser.add_argument("--beside", action="append", default=[], metavar="LEG")
    parser.add_argument("--after", action="append", default=[], type=parse_leg, metavar="LEG=LEG,...")
    parser.add_argument("legs", nargs="+", type=parse_leg, metavar="LEG=COMMAND")
    arguments = parser.parse_args(argv)
    names = [name for name, _ in arguments.legs]
    if len(set(names)) != len(names):
        parser.error("a leg is named twice")
    arguments.logs.mkdir(parents=True, exist_ok=True)
    for option in ("favour", "beside"):
        unknown = set(getattr(arguments, option)) - set(names)
        if unknown:
            parser.error(f"--{option} names no leg: {', '.join(sorted(unknown))}")
    legs = [Leg(name, command, arguments.logs, 0 if not arguments.favour or name in arguments.favour else YIELDING)
            for name, command in arguments.legs]
    by_name = {leg.name: leg for leg in legs}
    for name in arguments.beside:
        by_name[name].beside = True
    for name, firsts in arguments.after:
        for first in firsts.split(","):
            if name not in by_name or first not in by_name or first == name:
                parser.error(f"--after {name}={firsts}: no such leg, or the leg itself")
            by_name[name].after.append(by_name[first])
    # A leg waits only for legs named before it: no leg can wait for itself.
    for index, leg in enumerate(legs):
        if any(legs.index(first) > index for first in leg.after):
            parser.error(f"--after: {leg.name} waits for a leg named after it")
    parallel = arguments.parallel if arguments.parallel > 0 else len(legs)
    started = time.monotonic()
    try:
        failed = run(legs, parallel)
    except BaseException:
        for leg in legs:
            leg.stop()
        raise
    for leg in failed:
        if leg.process is not None:
            say(f"{leg.name}: the end of its log again")
            print(leg.tail(RECAP_LINES), flush=True)
    say("legs: " + ", ".join(f"{leg.name} {duration(leg.ended - leg.started)}"
                             f"{'' if leg.status == 0 else ' FAILED'}" for leg in legs))
    say(f"processor time: {duration(sum(leg.cpu for leg in legs))} in all")
    total = duration(time.monotonic() - started)
    if failed:
        say(f"FAILED: {', '.join(leg.name for leg in failed)} ({len(failed)} of {len(legs)} legs) "
            f"after {total}; logs in {arguments.logs}")
        return 1
    say(f"all {len(legs)} legs passed in {total}")
    return 0


def on_signal(number, _frame):
    raise SystemExit(128 + number)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, on_signal)
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit(130)

"""Wine programs in one prefix, run as one Unix user (Wine's Windows user),
each program's output kept in a log of its own."""

import re
import subprocess
from pathlib import Path

from harness import Failure, run
from settings import LIB

# Every Wine program starts with the same address-space layout, or now and then
# one ends at once: script/lib/steady-layout says why.
STEADY_LAYOUT = [str(LIB / "steady-layout")]


class Wine:
    """The prefix, its programs, and who runs them."""

    def __init__(self, prefix, environment, logs):
        self.prefix = prefix
        self.base_environment = environment
        self.logs = logs
        self.account = None  # None: the user who runs this script
        self.debug = ""  # Wine debug channels added to the settings' (",+pid,+loaddll")
        self.last_log = None  # the log of the program started last
        self.programs = []
        self.log_count = 0

    def environment(self):
        environment = dict(self.base_environment, WINEPREFIX=str(self.prefix))
        if self.debug:
            environment["WINEDEBUG"] = environment.get("WINEDEBUG", "") + self.debug
        if self.account:
            environment["HOME"] = self.account["home"]
            environment["USER"] = environment["LOGNAME"] = self.account["name"]
            environment["XAUTHORITY"] = self.account["xauthority"]
        return environment

    def command(self, program, *arguments):
        command = [program, *map(str, arguments)]
        if self.account:
            command = ["setpriv", f"--reuid={self.account['uid']}",
                       f"--regid={self.account['gid']}", "--init-groups", *command]
        # The layout outlasts setpriv's change of user, and the second user
        # need not reach this repository.
        return command if program == "wineserver" else STEADY_LAYOUT + command

    def run(self, *arguments, timeout=120, cwd=None, debug=None):
        """Runs a Windows program to its end; `debug` adds Wine debug
        channels (WINEDEBUG) to its output."""
        environment = self.environment()
        if debug:
            environment["WINEDEBUG"] += "," + debug
        return run(self.command("wine", *arguments), timeout, env=environment, cwd=cwd)

    def new_log(self, arguments):
        """A log for the output of the program started with `arguments`."""
        self.log_count += 1
        name = re.sub(r"[^\w.-]+", "_", Path(str(arguments[-1]).replace("\\", "/")).name)[:40]
        return self.logs / f"wine-{self.log_count:02d}-{name}.log"

    def start(self, *arguments, cwd=None):
        """Starts a Windows program and returns at once (its Popen, with the
        path of its log); what it and Wine write goes to that log."""
        log = self.new_log(arguments)
        with log.open("wb") as output:
            output.write(f"wine {' '.join(map(str, arguments))} (in {cwd or '.'})\n".encode())
            output.flush()
            program = subprocess.Popen(self.command("wine", *arguments), env=self.environment(),
                                       cwd=cwd, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        program.log = self.last_log = log
        self.programs.append(program)
        return program

    def server(self, option, timeout):
        return run(self.command("wineserver", option), timeout, env=self.environment())

    def wait_until_idle(self, what, timeout=120):
        """Waits for every program of the prefix to end, and its server."""
        if self.server("-w", timeout).returncode != 0:
            raise Failure(f"{what}: Wine's processes did not end")
        for program in self.programs:
            program.wait(timeout=30)
        self.programs.clear()

    def stop(self):
        """Ends every program of the prefix (clean-up)."""
        try:
            self.server("-k", 30)
            self.server("-w", 60)
        except Failure:
            pass
        for program in self.programs:
            program.kill()
            program.wait()
        self.programs.clear()

    def reg_query(self, key):
        """The values of registry key `key` as {name: data}, or None when absent."""
        result = self.run("reg", "query", key, timeout=60)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            match = re.match(r"^\s+(.*?)\s+(REG_\w+)\s+(.*?)\s*$", line)
            if match:
                values[match.group(1)] = match.group(3)
        return values

    def reg(self, *arguments):
        result = self.run("reg", *arguments, "/f", timeout=60)
        if result.returncode != 0:
            raise Failure(f"reg {' '.join(arguments)} failed: "
                          f"{result.stderr.decode(errors='replace').strip()}")

    def user_folder(self, name):
        return self.prefix / "drive_c" / "users" / name

    def windows_path(self, path):
        """What the programs in the prefix call `path`, a path under drive_c."""
        relative = Path(path).relative_to(self.prefix / "drive_c")
        return "C:\\" + "\\".join(relative.parts)

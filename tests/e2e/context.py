"""What the step groups share: the prefix, the screen, the downloads, the
Windows user, and the folder that keeps what a failure leaves."""

import shutil
from dataclasses import dataclass, field
from pathlib import Path

from harness import Failure, run, say
from names import OPENED
from screen import Screen
from wine import Wine


@dataclass
class Run:
    wine: Wine
    screen: Screen
    checker: Path  # check-puzzle-document of the Linux build
    zip_file: Path
    setup: Path
    msi: Path
    msi_source: Path  # the configured WiX source, for a raised version of the .msi
    request: dict  # the request typed into the window
    scratch: Path
    failures: Path  # where this run's failure is kept
    second_user: str  # the name of the run's second Unix user
    signed_by: Path = None  # the CA that a signed set verifies against (--signed)
    user: Path = None  # the Windows user's folder
    zip_folder: Path = None  # the program unpacked from the ZIP
    kept: bool = field(default=False)

    def unpacked_zip(self):
        """The program unpacked from the ZIP: where the ZIP's group unpacked
        it, or, for a run without that group, into the scratch folder once."""
        if self.zip_folder is None:
            unpacked = self.scratch / "unpacked-zip"
            result = run(["unzip", "-q", str(self.zip_file), "-d", str(unpacked)], 120)
            if result.returncode != 0:
                raise Failure(f"{self.zip_file} does not unzip: "
                              f"{result.stderr.decode(errors='replace')}")
            (self.zip_folder,) = [p for p in unpacked.iterdir() if p.is_dir()]
        return self.zip_folder

    @property
    def opened(self):
        return self.wine.prefix / "drive_c" / OPENED

    def keep_failure(self, message):
        """The screen, the message and every Wine program's output (its
        standard error with Wine's own messages) side by side in a folder of
        this run's own, once, before anything is cleaned up."""
        if self.kept:
            return
        self.kept = True
        self.failures.mkdir(parents=True, exist_ok=True)
        self.screen.picture(self.failures / "screen.png")
        (self.failures / "failure.txt").write_text(message + "\n", encoding="utf-8")
        for log in sorted(self.wine.logs.iterdir()):
            shutil.copy(log, self.failures)
        say(f"kept the screen, the failure and the Wine programs' output in {self.failures}")

"""A folder that a pupil prepared before IT installed into it: a
Desinstalar.exe of their own (the run's probe, which leaves a line in
C:\\probe-runs.txt when anything runs it) and a qt.conf of their own. An
installer must neither run nor keep what it did not put there."""

import shutil

import probes
from harness import Failure
from names import UNINSTALLER

QT_CONF = b"[Paths]\r\nPlugins = C:/plantado\r\n"


class PlantedFolder:
    """`folder` (of this machine, in the prefix) with the probe and qt.conf."""

    def __init__(self, context, folder):
        self.context, self.folder = context, folder
        if folder.exists():
            raise Failure(f"{folder} is left over from an earlier step")
        probes.forget_runs(context)
        probes.plant(context, folder, UNINSTALLER)
        (folder / "qt.conf").write_bytes(QT_CONF)
        self.files = self.contents()

    def contents(self):
        return {path.relative_to(self.folder).as_posix(): path.read_bytes()
                for path in sorted(self.folder.rglob("*")) if path.is_file()}

    def check_untouched(self, what):
        """The probe never ran, and the folder holds only what was planted."""
        ran = probes.runs(self.context)
        if ran:
            raise Failure(f"{what} ran the planted {UNINSTALLER}: {ran}")
        now = self.contents()
        if now != self.files:
            added = sorted(set(now) - set(self.files))
            changed = sorted(name for name in self.files if now.get(name) != self.files[name])
            raise Failure(f"{what} changed {self.folder}: added {added}, changed or removed "
                          f"{changed}")

    def probe_works(self):
        """The probe, run by hand, leaves its line: so its silence means it
        did not run. The line is removed again."""
        self.context.wine.run(self.folder / UNINSTALLER, timeout=60)
        if not probes.runs(self.context):
            raise Failure(f"the probe {self.folder / UNINSTALLER} leaves no line when it runs")
        probes.forget_runs(self.context)

    def remove(self):
        shutil.rmtree(self.folder)
        probes.forget_runs(self.context)

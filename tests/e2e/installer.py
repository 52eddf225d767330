"""The installer and the uninstaller: where they put things, their window,
their silent runs, and what must be in place after each."""

import re
import shutil
import time

from harness import Failure, wait_for
from names import (DOCUMENT, GUIDE, GUIDE_SHORTCUT, INSTALL_FOLDER, PROGRAM, SETUP_TITLE,
                   SETUP_TITLE_PATTERN, SHORTCUT, TITLE, UNINSTALL_KEY, UNINSTALL_TITLE,
                   UNINSTALL_TITLE_PATTERN, UNINSTALLER)
import probes
from program import Program
from windows_files import digest_of, read_shortcut, sizes_of


def dos_path(path):
    """What the programs in the prefix call a file of this machine (Z: is /)."""
    return "Z:" + str(path).replace("/", "\\")


# Wine's file channel names each folder that a program makes: NSIS unpacks
# its plug-ins into a folder ns*.tmp of the temporary folder, and an
# uninstaller run plainly copies itself into one named ~nsu*.tmp.
FILE_DEBUG = "+file"
MADE_FOLDER = re.compile(r'trace:file:CreateDirectoryW L"((?:[^"\\]|\\.)*)"')
TEMPORARY_FOLDER = re.compile(r"\\(ns|~nsu)[^\\]*\.tmp$", re.IGNORECASE)


def temporary_folders_made(output):
    """The folders named in Wine's file channel of `output` (bytes) that
    NSIS makes in a temporary folder, as Windows names them."""
    made = (re.sub(r"\\(.)", r"\1", path)
            for path in MADE_FOLDER.findall(output.decode("utf-8", "replace")))
    return [path for path in made if TEMPORARY_FOLDER.search(path)]


ERROR_CANCELLED = 1223  # the installer or the uninstaller, while the program runs
# A value of the run's own in the installed copy's entry: only that copy's
# own uninstaller removes it (it deletes the whole key; an install writes
# its own values only).
MARK = "SopaE2EMark"


class Installer:
    """The installer of the run (context.setup) on the run's prefix."""

    def __init__(self, context):
        self.context = context
        self.wine = context.wine
        self.screen = context.screen

    # --- where it installs

    def per_user_folder(self):
        return self.context.user / "AppData" / "Local" / "Programs" / INSTALL_FOLDER

    def all_users_folder(self):
        return self.wine.prefix / "drive_c" / "Program Files" / INSTALL_FOLDER

    def per_user_shortcut(self):
        return (self.context.user / "AppData" / "Roaming" / "Microsoft" / "Windows" /
                "Start Menu" / "Programs" / SHORTCUT)

    def all_users_shortcut(self):
        return (self.wine.prefix / "drive_c" / "ProgramData" / "Microsoft" / "Windows" /
                "Start Menu" / "Programs" / SHORTCUT)

    # --- running it

    def windows(self):
        return self.screen.windows(SETUP_TITLE_PATTERN)

    def install_silently(self, *options, expect=0):
        """The installer with /S and `options`, which must end with `expect`."""
        result = self.wine.run(self.context.setup, "/S", *options, timeout=180)
        self.wine.wait_until_idle("the installer")
        if result.returncode != expect & 0xFF:
            raise Failure(f"the installer /S {' '.join(options)} ended with {result.returncode}, "
                          f"not {expect} ({expect & 0xFF} under Wine)")

    def start_window(self, *options, as_standard_user=False):
        """Starts the installer with its window and returns that; as a
        standard user's program (probes.start_limited) when asked."""
        if as_standard_user:
            probes.start_limited(self.context, " ".join(
                [f'"{dos_path(self.context.setup)}"', *options]))
        else:
            self.wine.start(self.context.setup, *options)
        return wait_for(f"the installer's window '{SETUP_TITLE}'", self.windows,
                        lambda seen: len(seen) == 1, 60)[0]

    def press_through_pages(self, window, pictures, all_users=False):
        """Enter on each of the first pages (the default button), a picture
        of each kept when pictures were asked for: for all users there is no
        folder page."""
        for page in ("welcome", "mode") if all_users else ("welcome", "mode", "folder"):
            time.sleep(1.5)
            self.screen.activate(window)
            if pictures:
                self.screen.page_picture(page)
            self.screen.keys("Return")

    def install_through_window(self, all_users=False):
        """With the installer's window: Welcome, the mode page (an
        administrator's; /AllUsers ticks "all users" on it), the folder (for
        one user), the files, the end; Enter takes the default button of
        each page. Wine runs the installer raised, as Windows runs an
        administrator's: its last page offers nothing to start."""
        window = self.start_window(*(["/AllUsers"] if all_users else []))
        started = time.time()
        self.press_through_pages(window, pictures=True, all_users=all_users)
        folder = self.all_users_folder() if all_users else self.per_user_folder()
        self.finish(window, started, folder, runs_program=False)

    def finish(self, window, since, folder, runs_program=True):
        """Waits for the end of the installer's work (finished), and presses
        "Terminar" on its last page (press_terminar)."""
        self.finished(window, since, folder, runs_program)
        self.press_terminar(window, runs_program)

    def finished(self, window, since, folder, runs_program):
        """Waits for the installer to write its uninstaller into `folder`
        anew (after `since`), the last step of its work, and keeps a picture
        of its last page."""
        uninstaller = folder / UNINSTALLER
        documents = self.context.user / "Documents"
        for stale in (documents / DOCUMENT, self.context.opened):
            stale.unlink(missing_ok=True)

        def written():
            if not uninstaller.is_file():
                return f"no {uninstaller}"
            return f"{uninstaller} of {time.ctime(uninstaller.stat().st_mtime)}"

        wait_for(f"the installer to write {UNINSTALLER} after {time.ctime(since)}", written,
                 lambda _: uninstaller.is_file() and uninstaller.stat().st_mtime >= since, 120)
        time.sleep(2)
        self.screen.page_picture("finish" if runs_program else "finish-no-run")

    def press_terminar(self, window, runs_program=True):
        """Presses "Terminar" on the installer's last page, again when Wine
        gave the key to no window. With `runs_program`, its ticked
        "Ejecutar" starts the program, which saves into Documents and is
        closed (a callable instead checks what started); without, the page
        offers nothing to start, and nothing runs once it is closed."""
        documents = self.context.user / "Documents"

        def press_terminar():
            self.screen.activate(window)
            self.screen.keys("Return")

        press_terminar()
        wait_for("the installer's window to close", self.windows, lambda seen: not seen, 10,
                 tries=3, before_retry=press_terminar)
        program = Program(self.context)
        if callable(runs_program):
            runs_program()
            self.wine.wait_until_idle("the installer's window")
            return
        if not runs_program:
            # A program started from the page would keep the prefix busy.
            try:
                self.wine.wait_until_idle("the installer's window", timeout=60)
            except Failure:
                raise Failure(f"the last page started something; windows of the program: "
                              f"{program.windows()}") from None
            if program.windows() or (documents / DOCUMENT).exists():
                raise Failure("the last page started the program")
            return
        wait_for("the program started from the installer's last page", program.windows,
                 lambda seen: len(seen) == 1, 60)
        program.generate(documents)
        program.close()
        self.wine.wait_until_idle("the installer's window")

    def uninstall_through_window(self, folder):
        """The uninstaller's window: its confirmation page, "Desinstalar" (the
        default button), the page of its finished work, "Cerrar"; a picture
        of each page kept."""
        self.wine.start(self.wine.windows_path(folder / UNINSTALLER))
        window = wait_for(f"the uninstaller's window '{UNINSTALL_TITLE}'",
                          lambda: self.screen.windows(UNINSTALL_TITLE_PATTERN),
                          lambda seen: len(seen) == 1, 60)[0]
        time.sleep(1.5)
        self.screen.activate(window)
        self.screen.page_picture("uninstall-confirm")
        self.screen.keys("Return")
        program = folder / PROGRAM
        wait_for(f"the uninstaller to remove {program}",
                 lambda: "present" if program.exists() else "gone",
                 lambda seen: seen == "gone", 120)
        time.sleep(2)
        self.screen.page_picture("uninstall-done")

        def press_cerrar():
            self.screen.activate(window)
            self.screen.keys("Return")

        press_cerrar()
        wait_for("the uninstaller's window to close",
                 lambda: self.screen.windows(UNINSTALL_TITLE_PATTERN), lambda seen: not seen, 10,
                 tries=3, before_retry=press_cerrar)

    # --- what must be in place

    def check_installed(self, folder, shortcut, root, absent):
        """The program in `folder` as the ZIP holds it, with the uninstaller,
        the shortcut, the entry under `root`; `absent` lists what the other
        mode would have made."""
        # By name and size: stripping stamps each copy of a DLL with its own time.
        zipped = sizes_of(self.context.unpacked_zip())
        installed = sizes_of(folder)
        if installed.pop(UNINSTALLER, None) is None:
            raise Failure(f"the installer left no uninstaller {UNINSTALLER} in {folder}")
        if installed != zipped:
            raise Failure(f"{folder} does not hold what the ZIP holds: "
                          f"{sorted(set(installed.items()) ^ set(zipped.items()))}")
        if not shortcut.is_file():
            raise Failure(f"the installer made no shortcut {shortcut}")
        link = read_shortcut(shortcut)
        program = self.wine.windows_path(folder / PROGRAM).lower()
        # The program's own folder: it moves into the Documents of whoever starts it.
        expected = {"target": program, "icon": program,
                    "working": self.wine.windows_path(folder).lower()}
        if {key: link[key].lower() for key in expected} != expected:
            raise Failure(f"the shortcut {shortcut.name} is {link}, not {expected}")
        # The teacher's guide beside it.
        guide = shortcut.with_name(GUIDE_SHORTCUT)
        if not guide.is_file():
            raise Failure(f"the installer made no shortcut {guide}")
        opens = read_shortcut(guide)
        notepad = self.wine.prefix / "drive_c" / "windows" / "notepad.exe"
        expected = {"target": self.wine.windows_path(notepad).lower(),
                    "arguments": f'"{self.wine.windows_path(folder / GUIDE)}"'.lower()}
        if {key: opens[key].lower() for key in expected} != expected:
            raise Failure(f"the shortcut {guide.name} is {opens}, not Notepad with the guide")
        entry = self.wine.reg_query(f"{root}\\{UNINSTALL_KEY}")
        if not entry:
            raise Failure(f"no entry {root}\\{UNINSTALL_KEY} among the installed programs")
        uninstaller = f'"{self.wine.windows_path(folder / UNINSTALLER)}"'
        if (entry.get("DisplayName") != TITLE or entry.get("UninstallString") != uninstaller or
                entry.get("InstallLocation") != self.wine.windows_path(folder)):
            raise Failure(f"the installed programs list it as {entry}")
        other_root = "HKLM" if root == "HKCU" else "HKCU"
        if self.wine.reg_query(f"{other_root}\\{UNINSTALL_KEY}") is not None:
            raise Failure(f"the installer also made an entry under {other_root}")
        for path in [*absent, *(p.with_name(GUIDE_SHORTCUT) for p in absent if p.suffix == ".lnk")]:
            if path.exists():
                raise Failure(f"the installer also made {path}")

    def check_per_user(self):
        self.check_installed(self.per_user_folder(), self.per_user_shortcut(), "HKCU",
                             [self.all_users_folder(), self.all_users_shortcut()])

    def check_all_users(self):
        self.check_installed(self.all_users_folder(), self.all_users_shortcut(), "HKLM",
                             [self.per_user_folder(), self.per_user_shortcut()])

    def uninstall(self, folder, shortcut, root, documents, through_window=False):
        """The uninstaller with /S, or through its window: all it installed
        gone, documents kept (a document saved in the program's folder, and
        each user's Documents)."""
        (folder / DOCUMENT).write_bytes(b"a document saved beside the program")
        kept = {str(d): digest_of(d) for d in documents}
        if through_window:
            self.uninstall_through_window(folder)
        else:
            result = self.wine.run(self.wine.windows_path(folder / UNINSTALLER), "/S",
                                   timeout=120)
            if result.returncode != 0:
                raise Failure(f"the uninstaller ended with {result.returncode}")
        # It runs on from a copy of itself in the temporary folder: wait for it.
        self.wine.wait_until_idle("the uninstaller")
        left = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
        if left != [DOCUMENT]:
            raise Failure(f"the uninstaller left in the program's folder: {left}")
        for link in (shortcut, shortcut.with_name(GUIDE_SHORTCUT)):
            if link.exists():
                raise Failure(f"the uninstaller left the shortcut {link}")
        if self.wine.reg_query(f"{root}\\{UNINSTALL_KEY}") is not None:
            raise Failure(f"the uninstaller left the entry under {root}")
        if {str(d): digest_of(d) for d in documents} != kept:
            raise Failure("the uninstaller changed the users' documents")
        shutil.rmtree(folder)

    # --- the entry, upgrades and IT's removal

    def entry(self, root):
        return self.wine.reg_query(f"{root}\\{UNINSTALL_KEY}")

    def mark_entry(self, root):
        """Marks the installed copy's entry under `root` (MARK)."""
        self.wine.reg("add", f"{root}\\{UNINSTALL_KEY}", "/v", MARK, "/d", "e2e")

    def expect_own_uninstaller_ran(self, root):
        """After an install over the marked copy: its own uninstaller removed it first."""
        if MARK in (self.entry(root) or {}):
            raise Failure(f"installed over the copy under {root}, its own uninstaller did not "
                          "run first (its entry kept the run's mark)")

    def uninstall_for_it(self, folder, shortcut, root, documents):
        """The entry's QuietUninstallString, IT's line, run as Windows runs
        it: while the program runs it ends with 1223 and removes nothing;
        then it ends with 0 only once all it installed is gone but the
        uninstaller, which runs in its folder, a document saved in the folder
        and the users' Documents kept; no folder made in a temporary folder
        on the way. The folder is left with the uninstaller alone."""
        line = (self.entry(root) or {}).get("QuietUninstallString", "")
        program = Program(self.context)
        program.start("start", self.wine.windows_path(shortcut))
        before = digest_of(folder)
        result = probes.launch(self.context, line, wines_zlib=True)
        if result.returncode != ERROR_CANCELLED & 0xFF:
            raise Failure(f"the entry's QuietUninstallString, with the program open, ended with "
                          f"{result.returncode}, not {ERROR_CANCELLED}: {line}")
        if digest_of(folder) != before or self.entry(root) is None:
            raise Failure("the QuietUninstallString changed the copy while the program was open")
        program.close()

        (folder / DOCUMENT).write_bytes(b"a document saved beside the program")
        kept = {str(d): digest_of(d) for d in documents}
        result = probes.launch(self.context, line, debug=FILE_DEBUG, wines_zlib=True)
        # As it returned, before anything of Wine's was waited for.
        left = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
        entry = self.entry(root)
        self.wine.wait_until_idle("the uninstaller")
        if result.returncode != 0:
            raise Failure(f"the entry's QuietUninstallString ended with {result.returncode}: {line}")
        if left != sorted([DOCUMENT, UNINSTALLER]) or entry is not None:
            raise Failure(f"the QuietUninstallString returned with {left} in the program's folder "
                          f"and the entry {entry}: it did not wait for the removal")
        for link in (shortcut, shortcut.with_name(GUIDE_SHORTCUT)):
            if link.exists():
                raise Failure(f"the QuietUninstallString left the shortcut {link}")
        if {str(d): digest_of(d) for d in documents} != kept:
            raise Failure("the QuietUninstallString changed the users' documents")
        made = temporary_folders_made(result.stdout + result.stderr)
        if made:
            raise Failure(f"the QuietUninstallString made {made}")
        (folder / DOCUMENT).unlink()

    def uninstall_by_script(self, folder, root):
        """IT's script: the uninstaller in its folder (_?=), its exit code
        passed on, then the uninstaller and the folder removed: it ends with
        0 and nothing is left."""
        uninstaller = self.wine.windows_path(folder / UNINSTALLER)
        given = self.wine.windows_path(folder)
        script = self.wine.prefix / "drive_c" / "desinstalar-sopa.cmd"
        script.write_text(f'"{uninstaller}" /S _?={given}\r\n'
                          "if errorlevel 1 exit /b %errorlevel%\r\n"
                          f'del "{uninstaller}"\r\n'
                          f'rmdir "{given}"\r\n', encoding="utf-8")
        result = probes.run_wine(self.context, ["cmd", "/c", self.wine.windows_path(script)],
                                 wines_zlib=True)
        left = folder.exists()
        self.wine.wait_until_idle("IT's script")
        if result.returncode != 0 or left or self.entry(root) is not None:
            raise Failure(f"IT's script ended with {result.returncode}, the folder "
                          f"{'left' if left else 'gone'}, the entry {self.entry(root)}")
        script.unlink()

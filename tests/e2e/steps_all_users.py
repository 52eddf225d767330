"""The installer for all users, which only Program Files holds: first run as
SYSTEM, which it refuses before it unpacks anything; through its window
(/AllUsers ticks the mode; no folder page), whose last page offers nothing
to start; then with /S /AllUsers: Program Files, HKLM and the all-users
shortcut, installed again over itself, the installed copy removed first by
its own uninstaller. A second user of the PC (the prefix handed to another
Unix user, as Wine takes the Windows user from the Unix one) starts the
shortcut and saves into their own Documents. Then IT's silent removal, the
entry's QuietUninstallString: it waits and returns the uninstaller's own
code, both users' documents kept. Last, /D= a folder under C:\\ that a
pupil prepared, with an uninstaller and a qt.conf of their own: refused,
and nothing of it runs or is pointed to. Wine enforces no rights on files:
what protects the folder (Program Files' rights) can only be read."""

import fcntl
import os
import pwd
import shutil
import tempfile
from contextlib import contextmanager
from pathlib import Path

import guides
import probes
from harness import Failure, run, say
from installer import FILE_DEBUG, Installer, dos_path, temporary_folders_made
from names import UNINSTALLER
from prefix import use_own_folders
from program import Program
from windows_files import digest_of, read_shortcut

ERROR_NOT_SUPPORTED = 50  # the installer, run as SYSTEM
ERROR_INVALID_PARAMETER = 87  # a folder that the mode does not allow
SYSTEM_PROFILE = r"C:\windows\system32\config\systemprofile"


def run_steps(context):
    installer = Installer(context)
    run_as_system(context, installer)

    say("installer: for all users, through its window")
    installer.install_through_window(all_users=True)
    installer.check_all_users()
    say("installer: for all users, no folder page; its last page offered nothing to start "
        "and nothing ran")

    say("installer: for all users, with /S /AllUsers, again over itself")
    installer.mark_entry("HKLM")
    installer.install_silently("/AllUsers")
    installer.check_all_users()
    installer.expect_own_uninstaller_ran("HKLM")
    guides.expect_named(installer.all_users_folder(), {"the entry's root for all users":
                                                       "HKEY_LOCAL_MACHINE"})
    say("installer: Program Files, HKLM and the all-users shortcut in place, also after "
        "installing again over itself, the old copy removed by its own uninstaller")
    with second_account(context) as account:
        second = second_user(context, installer.all_users_shortcut(), account)
    say("uninstaller: all users, the entry's QuietUninstallString")
    documents = [context.user / "Documents", second / "Documents"]
    installer.uninstall_for_it(installer.all_users_folder(), installer.all_users_shortcut(),
                               "HKLM", documents)
    say("uninstaller: with the program open it ended with 1223 and removed nothing; then it "
        "returned 0 only once all of it was gone, the documents kept")
    installer.install_silently("/AllUsers")
    installer.check_all_users()
    installer.uninstall_by_script(installer.all_users_folder(), "HKLM")
    say("installer: into the folder that the removal left with its uninstaller alone; then "
        "IT's script removed it all, the folder too, and ended with 0")
    planted_folder(context, installer)


def run_as_system(context, installer):
    """The installer as SYSTEM, as Wine can show it: with SYSTEM's profile
    folder in %USERPROFILE% and its temporary folder (Wine's own profile
    folder stays the user's). It ends with 50, installs nothing, and makes
    no folder of NSIS's in any temporary folder: it stopped before its
    first plug-in."""
    wine = context.wine
    say("installer: run as SYSTEM (SYSTEM's profile folder and temporary folder)")
    line = (f'C:\\windows\\system32\\cmd.exe /d /s /c "set USERPROFILE={SYSTEM_PROFILE}&& '
            f'set TEMP=C:\\windows\\temp&& set TMP=C:\\windows\\temp&& '
            f'"{dos_path(context.setup)}" /S /AllUsers"')
    result = probes.launch(context, line, debug=FILE_DEBUG)
    wine.wait_until_idle("the installer")
    made = temporary_folders_made(result.stdout + result.stderr)
    if result.returncode != ERROR_NOT_SUPPORTED or made:
        raise Failure(f"the installer as SYSTEM ended with {result.returncode}, not "
                      f"{ERROR_NOT_SUPPORTED}, and made {made or 'no temporary folder'}")
    if installer.all_users_folder().exists() or installer.entry("HKLM") is not None:
        raise Failure("the installer as SYSTEM installed")
    say("installer: as SYSTEM it ended with 50 before it made any folder ns*.tmp")


def planted_folder(context, installer):
    """/AllUsers /D=C:\\Sopa, a folder that a pupil made under C:\\ with an
    uninstaller of their own (the probe) and a qt.conf: refused with 87;
    the planted uninstaller never ran, the folder is as the pupil left it,
    and no entry or shortcut names it."""
    wine = context.wine
    folder = wine.prefix / "drive_c" / "Sopa"
    probes.plant(context, folder, UNINSTALLER)
    (folder / "qt.conf").write_text("[Paths]\nPlugins = C:/Sopa/planted\n", encoding="utf-8")
    before = digest_of(folder)
    given = wine.windows_path(folder)
    say(f"installer: for all users into {given}, prepared by a pupil")
    probes.forget_runs(context)
    installer.install_silently("/AllUsers", f"/D={given}", expect=ERROR_INVALID_PARAMETER)
    if probes.runs(context):
        raise Failure(f"the installer ran the planted uninstaller: {probes.runs(context)}")
    if digest_of(folder) != before:
        raise Failure(f"the installer changed {given}")
    for root in ("HKLM", "HKCU"):
        if installer.entry(root) is not None:
            raise Failure(f"the refused installer made an entry under {root}")
    for start_menu in (installer.all_users_shortcut().parent,
                       installer.per_user_shortcut().parent):
        for link in start_menu.rglob("*.lnk"):
            if given.lower() in str(read_shortcut(link)).lower():
                raise Failure(f"the shortcut {link} points into {given}")
    shutil.rmtree(folder)
    say(f"installer: {given} refused with 87; its uninstaller never ran, nothing points there")


@contextmanager
def accounts_lock():
    """One change to the machine's users at a time: runs side by side make
    and remove theirs, and useradd fails on a password file another holds."""
    with open("/tmp/sopa-e2e-accounts.lock", "w", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


@contextmanager
def second_account(context):
    """A second Unix user of this run's own (named after its display, so
    that runs side by side each have one), made if missing and removed again
    if made, with a home in the scratch folder and the display's cookie."""
    name = context.second_user
    made = False
    with accounts_lock():
        try:
            pwd.getpwnam(name)
        except KeyError:
            result = run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                         60)
            if result.returncode != 0:
                raise Failure(f"useradd {name} failed: {result.stderr.decode()}") from None
            made = True
    try:
        entry = pwd.getpwnam(name)
        home = context.scratch / "home-second"
        home.mkdir(exist_ok=True)  # a later group's second user is the same
        xauthority = home / ".Xauthority"
        shutil.copyfile(context.screen.environment["XAUTHORITY"], xauthority)
        for path in (home, xauthority):
            os.chown(path, entry.pw_uid, entry.pw_gid)
        yield {"name": name, "uid": entry.pw_uid, "gid": entry.pw_gid, "home": str(home),
               "xauthority": str(xauthority)}
    finally:
        if made:
            with accounts_lock():
                run(["userdel", name], 60)


@contextmanager
def server_folder_of(wine, account):
    """The folder of the prefix's server for the second user, named up front.
    Debian's Wine names it in the prefix's file "wineserver" (mode 0400),
    which the first Wine process of a user that finds none writes: the first
    user's folder is not the second's, and of two processes that find none at
    once (a program and the services it starts), the one that comes second
    cannot open the file the other made read-only and ends with "error
    opening file descriptor for wineserver tmpdir file". The folder is made
    here, private to the second user, as the server wants it."""
    root = Path(wine.environment().get("TMPDIR", "/tmp"))
    folder = Path(tempfile.mkdtemp(prefix="wine-", dir=root))
    named = wine.prefix / "wineserver"
    try:
        os.chown(folder, account["uid"], account["gid"])
        named.unlink(missing_ok=True)
        named.write_text(folder.name, encoding="utf-8")  # read to its end: no newline
        named.chmod(0o400)
        os.chown(named, account["uid"], account["gid"])
        yield
    finally:
        named.unlink(missing_ok=True)
        shutil.rmtree(folder, ignore_errors=True)


def second_user(context, shortcut, account):
    """The prefix handed to another Unix user, Wine's Windows user, who
    starts the program from `shortcut` and saves into their own Documents."""
    say(f"the second user '{account['name']}' starts the shortcut {shortcut.name}")
    wine = context.wine
    run(["chown", "-R", f"{account['uid']}:{account['gid']}", str(wine.prefix)], 120)
    try:
        with server_folder_of(wine, account):
            wine.account = account
            try:
                return run_as_second_user(context, shortcut, account)
            except Failure as failure:
                # The screen as the second user left it, before the prefix is stopped.
                context.keep_failure(str(failure))
                raise
            finally:
                wine.stop()
                wine.account = None
    finally:
        run(["chown", "-R", f"{os.getuid()}:{os.getgid()}", str(wine.prefix)], 120)


def run_as_second_user(context, shortcut, account):
    """The second user's first program makes their profile; then they start
    `shortcut` and save into their own Documents."""
    wine = context.wine
    first_users_documents = digest_of(context.user / "Documents")
    first = wine.start("cmd", "/c", "exit")
    wine.wait_until_idle("the second user's first program")
    user = wine.user_folder(account["name"])
    if first.returncode != 0 or not user.is_dir():
        raise Failure(f"the second user's first program (cmd /c exit) ended with "
                      f"{first.returncode} and made no {user}; its log: "
                      f"{first.log.read_text(errors='replace').strip()}")
    use_own_folders(user)
    run(["chown", "-R", f"{account['uid']}:{account['gid']}", str(user)], 60)
    Program(context).generate_from(user / "Documents", "start", wine.windows_path(shortcut))
    if digest_of(context.user / "Documents") != first_users_documents:
        raise Failure("the second user's program wrote into the first user's Documents")
    say("the second user saved into their own Documents")
    return user

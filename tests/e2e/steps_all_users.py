"""The installer for all users: through its window (/AllUsers ticks the mode),
whose last page offers nothing to start, as Wine has no shell whose user
could be compared with the installer's; then with /S /AllUsers: Program
Files, HKLM and the all-users shortcut, installed again over itself, and the
folder given the rights of Program Files each time. Wine enforces no rights
and its icacls changes none: what is checked is the icacls runs that the
installer makes, as Wine names them. A second user of the PC (the prefix
handed to another Unix user, as Wine takes the Windows user from the Unix
one) starts the shortcut and saves into their own Documents. Then the
all-users uninstaller with /S: all of it gone, both users' documents kept.
Last, /D= a folder of its own under C:\ that was there already, with a file
of someone else's: the same rights for it, and a per-user install none."""

import fcntl
import os
import pwd
import shutil
import tempfile
from contextlib import contextmanager
from pathlib import Path

import guides
from harness import Failure, run, say
from installer import Installer, program_files_rights
from prefix import use_own_folders
from program import Program
from windows_files import digest_of


def run_steps(context):
    installer = Installer(context)
    wine = context.wine
    say("installer: for all users, through its window")
    installer.install_through_window(all_users=True)
    installer.check_all_users()
    say("installer: for all users, its last page offered nothing to start and nothing ran")

    say("installer: for all users, with /S /AllUsers")
    rights = program_files_rights(wine.windows_path(installer.all_users_folder()))
    for attempt in range(2):
        runs = installer.install_silently("/AllUsers")
        installer.check_all_users()
        if runs != rights:
            raise Failure(f"the all-users install ran icacls as {runs}, not {rights}")
        if attempt == 0:
            guides.expect_named(installer.all_users_folder(), {"the entry's root for all users":
                                                               "HKEY_LOCAL_MACHINE"})
    say("installer: Program Files, HKLM and the all-users shortcut in place, the folder "
        "given the rights of Program Files, also after installing again over itself")
    with second_account(context) as account:
        second = second_user(context, installer.all_users_shortcut(), account)
    say("uninstaller: all users, /S")
    documents = [context.user / "Documents", second / "Documents"]
    installer.uninstall(installer.all_users_folder(), installer.all_users_shortcut(), "HKLM",
                        documents)
    say("uninstaller: removed all it installed for all users and kept the documents")
    own_folder(context, installer, documents)


def own_folder(context, installer, documents):
    """/D= a folder under C:\\ that someone made before, with a file in it:
    for all users it gets the rights of Program Files, before the files go
    in; for one user it keeps that user's rights (no icacls at all)."""
    wine = context.wine
    folder = wine.prefix / "drive_c" / "Sopa"
    folder.mkdir()
    (folder / "planted.txt").write_bytes(b"left by another user")
    given = wine.windows_path(folder)
    say(f"installer: for all users into {given}, made before by another user")
    runs = installer.install_silently("/AllUsers", f"/D={given}")
    if runs != program_files_rights(given):
        raise Failure(f"the all-users install into {given} ran icacls as {runs}, "
                      f"not {program_files_rights(given)}")
    (folder / "planted.txt").unlink()
    installer.check_installed(folder, installer.all_users_shortcut(), "HKLM",
                              [installer.per_user_folder(), installer.per_user_shortcut()])
    installer.uninstall(folder, installer.all_users_shortcut(), "HKLM", documents)
    say(f"installer: {given} given the rights of Program Files")
    runs = installer.install_silently(f"/D={given}")
    if runs:
        raise Failure(f"the per-user install into {given} ran icacls: {runs}")
    installer.check_installed(folder, installer.per_user_shortcut(), "HKCU",
                              [installer.all_users_shortcut()])
    installer.uninstall(folder, installer.per_user_shortcut(), "HKCU", documents)
    say(f"installer: for one user into {given}, the folder kept its rights (no icacls)")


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

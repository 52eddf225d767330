"""The installer for all users (/S /AllUsers), twice; a second user of the
PC starts the all-users shortcut and saves into their own Documents; the
all-users uninstaller keeps both users' documents."""

import fcntl
import os
import pwd
import shutil
from contextlib import contextmanager

from harness import Failure, run, say
from installer import Installer
from prefix import use_own_folders
from program import Program
from windows_files import digest_of


def run_steps(context):
    installer = Installer(context)
    say("installer: for all users, with /S /AllUsers")
    installer.install_silently("/AllUsers")
    installer.check_all_users()
    installer.install_silently("/AllUsers")
    installer.check_all_users()
    say("installer: Program Files, HKLM and the all-users shortcut in place, "
        "also after installing again over itself")
    with second_account(context) as account:
        second = second_user(context, installer.all_users_shortcut(), account)
    say("uninstaller: all users, /S")
    installer.uninstall(installer.all_users_folder(), installer.all_users_shortcut(), "HKLM",
                        [context.user / "Documents", second / "Documents"])
    say("uninstaller: removed all it installed for all users and kept the documents")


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


def second_user(context, shortcut, account):
    """The prefix handed to another Unix user, Wine's Windows user, who
    starts the program from `shortcut` and saves into their own Documents."""
    say(f"the second user '{account['name']}' starts the shortcut {shortcut.name}")
    wine = context.wine
    # The prefix names its server's folder, which is the first user's.
    server_link = wine.prefix / "wineserver"
    server_link.unlink(missing_ok=True)
    run(["chown", "-R", f"{account['uid']}:{account['gid']}", str(wine.prefix)], 120)
    wine.account = account
    try:
        first_users_documents = digest_of(context.user / "Documents")
        wine.start("cmd", "/c", "exit")  # makes the user's profile folders
        wine.wait_until_idle("the second user's first program")
        user = wine.user_folder(account["name"])
        use_own_folders(user)
        run(["chown", "-R", f"{account['uid']}:{account['gid']}", str(user)], 60)
        Program(context).generate_from(user / "Documents", "start", wine.windows_path(shortcut))
        if digest_of(context.user / "Documents") != first_users_documents:
            raise Failure("the second user's program wrote into the first user's Documents")
    except Failure as failure:
        # The screen as the second user left it, before the prefix is stopped.
        context.keep_failure(str(failure))
        raise
    finally:
        wine.stop()
        wine.account = None
        server_link.unlink(missing_ok=True)
        run(["chown", "-R", f"{os.getuid()}:{os.getgid()}", str(wine.prefix)], 120)
    say("the second user saved into their own Documents")
    return user

"""The installer for the user who runs it, through its window (Spanish
titles, the page that lets an administrator choose, the per-user default):
files, the HKCU entry and the user's Start-menu shortcut (target, icon,
working folder) with the guide's beside it, nothing under Program Files or
HKLM; the guide opened from its shortcut, and IT's guide naming the entry's
key, root and version as the installer wrote them; started from the
shortcut the program saves into Documents, and into the moved folder once
Documents points into a OneDrive folder; installed again silently over
itself; run while the program runs, the installer refuses silently (1223) and,
through its window, says so and goes on with "Reintentar" once the program
is closed. Then the per-user uninstaller through its window: all of that
gone, the user's documents kept."""

import time

import guides
from harness import Failure, say, wait_for
from installer import Installer
from names import ANY_WINDOW_PATTERN, GUIDE_SHORTCUT, SHELL_FOLDERS, UNINSTALL_KEY
from program import Program
from windows_files import digest_of

ERROR_CANCELLED = 1223  # the silent installer, while the program runs


def run_steps(context):
    installer = Installer(context)
    install(context, installer)
    install_while_running(context, installer)
    say("uninstaller: this user's copy, through its window")
    installer.uninstall(installer.per_user_folder(), installer.per_user_shortcut(), "HKCU",
                        [context.user / "Documents"], through_window=True)
    say("uninstaller: removed all it installed for this user and kept the documents")


def install(context, installer):
    say("installer: for this user, through its window")
    installer.install_through_window()
    installer.check_per_user()
    say("installer: program, uninstaller, shortcuts and HKCU entry in place; "
        "nothing under Program Files or HKLM")
    wine = context.wine
    guides.open_from_start_menu(context, installer.per_user_shortcut().with_name(GUIDE_SHORTCUT))
    entry = wine.reg_query(f"HKCU\\{UNINSTALL_KEY}")
    guides.expect_named(installer.per_user_folder(), {
        "the entry's key": UNINSTALL_KEY, "its root for one user": "HKEY_CURRENT_USER",
        "its version": f"DisplayVersion = {entry.get('DisplayVersion')}"})
    say("guide: IT's guide names the entry's key, root and version as the installer wrote them")
    program = Program(context)
    shortcut = wine.windows_path(installer.per_user_shortcut())
    program.generate_from(context.user / "Documents", "start", shortcut)
    say("installer: started from the shortcut, the program saved into Documents")

    # Documents moved as OneDrive's folder backup moves it: the user's
    # shell-folder setting names the new place. The setting is put back as
    # it was (Wine's %USERPROFILE%\Documents, which every user shares).
    moved = context.user / "OneDrive" / "Documentos"
    moved.mkdir(parents=True)
    setting = (wine.reg_query(SHELL_FOLDERS) or {}).get("Personal")
    if not setting:
        raise Failure(f"no Personal in {SHELL_FOLDERS}")
    wine.reg("add", SHELL_FOLDERS, "/v", "Personal", "/t", "REG_EXPAND_SZ", "/d",
             wine.windows_path(moved))
    program.generate_from(moved, "start", shortcut)
    wine.reg("add", SHELL_FOLDERS, "/v", "Personal", "/t", "REG_EXPAND_SZ", "/d", setting)
    say("installer: with Documents moved into OneDrive, it saved into the moved folder")

    installer.install_silently()
    installer.check_per_user()
    say("installer: installed again with /S over itself: one copy, one shortcut, one entry")


def install_while_running(context, installer):
    """The installer while the program runs: silent, it ends with an error
    and changes nothing; with its window, it says so and installs once the
    program is closed and "Reintentar" pressed."""
    wine = context.wine
    program = Program(context)
    folder = installer.per_user_folder()
    before = digest_of(folder)
    program.start("start", wine.windows_path(installer.per_user_shortcut()))
    result = wine.run(context.setup, "/S", timeout=180)
    if result.returncode != ERROR_CANCELLED & 0xFF:
        raise Failure(f"the silent installer, while the program ran, ended with "
                      f"{result.returncode}, not {ERROR_CANCELLED}")
    guides.expect_named(folder, {"the exit code": f"{ERROR_CANCELLED} si el programa está abierto"})
    if digest_of(folder) != before:
        raise Failure("the refused installer changed the installed program")
    installer.check_per_user()
    say("installer: with the program running, /S refused and changed nothing")

    window = installer.start_window()
    known = {window, *program.windows()}
    installer.press_through_pages(window, pictures=False)

    def new_windows():
        return sorted(set(context.screen.windows(ANY_WINDOW_PATTERN)) - known)

    (message,) = wait_for("the installer's message that the program is open", new_windows,
                          lambda seen: len(seen) == 1, 60)
    context.screen.page_picture("program-running")
    if digest_of(folder) != before:
        raise Failure("the installer changed the program before it was closed")
    program.close(others_run_on=True)
    retried = time.time()
    context.screen.activate(message)
    context.screen.keys("Return")  # "Reintentar", the default button
    installer.finish(window, retried, installer.per_user_folder())
    installer.check_per_user()
    say("installer: with the program running, its window said so and installed on "
        "\"Reintentar\" once the program was closed")

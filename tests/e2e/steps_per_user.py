"""The installer for the user who runs it, through its window (Spanish
titles, the page that lets an administrator choose, the per-user default):
files, the HKCU entry and the user's Start-menu shortcut (target, icon,
working folder) with the guide's beside it, nothing under Program Files or
HKLM; its last page offers nothing to start, as Wine runs it raised, as
Windows runs an administrator's; the guide opened from its shortcut, and
IT's guide naming the entry's key, root and version as the installer wrote
them; started from the shortcut the program saves into Documents, and into
the moved folder once Documents points into a OneDrive folder; installed
again silently over itself, the copy removed first by its own uninstaller;
run while the program runs, the installer refuses silently (1223) and,
through its window, says so and goes on with "Reintentar" once the program
is closed. /D= folders outside the user's profile, through a link, or
holding someone else's files are refused, and the uninstaller planted in
each never runs. Then the per-user uninstaller through its window: all of
that gone, the user's documents kept. Last, a standard user's install (the
installer started with the filtered token of a standard user's programs):
its last page offers to start the program, which runs unraised. Then a
folder in the profile that holds only an uninstaller planted there (as an
uninstaller run in its folder leaves it): taken, the planted one replaced,
never run.

Wine runs every program raised unless it is started with another token, and
enforces no rights on files: what it shows of elevation is the token that
each program was given, and Windows' rights can only be read."""

import time

import guides
import probes
from harness import Failure, say, wait_for
from installer import ERROR_CANCELLED, Installer
from names import (ANY_WINDOW_PATTERN, GUIDE_SHORTCUT, PROGRAM, SHELL_FOLDERS, UNINSTALL_KEY,
                   UNINSTALLER)
from program import Program
from windows_files import digest_of

ERROR_INVALID_PARAMETER = 87  # a folder that the mode does not allow
ERROR_DIR_NOT_EMPTY = 145  # a folder that holds someone else's files
TOKEN_ELEVATION_TYPE_LIMITED = 3  # the filtered token of a standard user's programs


def run_steps(context):
    installer = Installer(context)
    install(context, installer)
    install_while_running(context, installer)
    refused_folders(context, installer)
    say("uninstaller: this user's copy, through its window")
    installer.uninstall(installer.per_user_folder(), installer.per_user_shortcut(), "HKCU",
                        [context.user / "Documents"], through_window=True)
    say("uninstaller: removed all it installed for this user and kept the documents")
    install_as_standard_user(context, installer)
    planted_uninstaller_alone(context, installer)


def install(context, installer):
    say("installer: for this user, through its window")
    installer.install_through_window()
    installer.check_per_user()
    say("installer: program, uninstaller, shortcuts and HKCU entry in place; "
        "nothing under Program Files or HKLM; raised, its last page offered nothing to start")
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

    installer.mark_entry("HKCU")
    installer.install_silently()
    installer.check_per_user()
    installer.expect_own_uninstaller_ran("HKCU")
    say("installer: installed again with /S over itself, the copy removed first by its own "
        "uninstaller: one copy, one shortcut, one entry")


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
    guides.expect_named(folder, {"the exit code": f"{ERROR_CANCELLED} el programa está abierto"})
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
    installer.finish(window, retried, installer.per_user_folder(), runs_program=False)
    installer.check_per_user()
    say("installer: with the program running, its window said so and installed on "
        "\"Reintentar\" once the program was closed")


def refused_folders(context, installer):
    """/D= folders that a per-user install must not take, each prepared
    with the probe as its uninstaller and a qt.conf: outside the profile,
    out of it by "..", beside it under a longer name, through a link inside
    it, and inside it but holding someone else's files. Each is refused with
    its exit code, the probe never runs, nothing in the folder changes and
    the installed copy stays as it was."""
    wine = context.wine
    drive = wine.prefix / "drive_c"
    profile = wine.windows_path(context.user)
    elsewhere = drive / "Sopa"
    linked = context.user / "enlace"
    linked.symlink_to(elsewhere, target_is_directory=True)
    cases = [
        ("outside the profile", elsewhere, wine.windows_path(elsewhere), ERROR_INVALID_PARAMETER),
        ('out of the profile by ".."', drive / "users" / "Public" / "Sopa",
         profile + r"\..\Public\Sopa", ERROR_INVALID_PARAMETER),
        ("beside the profile, its name longer", drive / "users" / f"{context.user.name}x",
         profile + "x", ERROR_INVALID_PARAMETER),
        ("through a link in the profile", elsewhere, profile + r"\enlace", ERROR_INVALID_PARAMETER),
        ("in the profile, someone else's files", context.user / "Sopa", profile + r"\Sopa",
         ERROR_DIR_NOT_EMPTY),
    ]
    installed = digest_of(installer.per_user_folder())
    entry = installer.entry("HKCU")
    for what, folder, given, code in cases:
        probes.plant(context, folder, UNINSTALLER)
        (folder / "qt.conf").write_text("[Paths]\nPlugins = planted\n", encoding="utf-8")
        before = digest_of(folder)
        probes.forget_runs(context)
        try:
            installer.install_silently(f"/D={given}", expect=code)
        except Failure as failure:
            raise Failure(f"/D= {what}: {failure}") from None
        if probes.runs(context):
            raise Failure(f"/D= {what}: the installer ran {probes.runs(context)}")
        if digest_of(folder) != before:
            raise Failure(f"/D= {what}: the installer changed {folder}")
        if digest_of(installer.per_user_folder()) != installed or installer.entry("HKCU") != entry:
            raise Failure(f"/D= {what}: the refused installer changed the installed copy")
        for planted in (folder / UNINSTALLER, folder / "qt.conf"):
            planted.unlink()
        folder.rmdir()
    linked.unlink()
    say("installer: /D= outside the profile, out of it by \"..\", beside it, through a link, "
        "and a folder of someone else's files refused (87, 145); no planted uninstaller ran")


def install_as_standard_user(context, installer):
    """The installer started as a standard user's programs are (with the
    filtered token): its last page offers to start the program, ticked, and
    what it starts runs unraised. The program is swapped for the probe
    before "Terminar", then put back."""
    say("installer: for this user, by a standard user, through its window")
    window = installer.start_window(as_standard_user=True)
    started = time.time()
    installer.press_through_pages(window, pictures=False)
    folder = installer.per_user_folder()
    installer.finished(window, started, folder, runs_program=True)
    program = folder / PROGRAM
    shipped = program.read_bytes()
    probes.forget_runs(context)
    probes.plant(context, folder, PROGRAM)

    def started_unraised():
        seen = wait_for("the program started from the last page", lambda: probes.runs(context),
                        lambda runs: len(runs) == 1, 60)
        expected = {"path": context.wine.windows_path(program), "raised": 0,
                    "type": TOKEN_ELEVATION_TYPE_LIMITED}
        if {key: seen[0][key] for key in expected} != expected:
            raise Failure(f"the last page started {seen[0]}, not {expected}")

    installer.press_terminar(window, runs_program=started_unraised)
    program.write_bytes(shipped)
    installer.check_per_user()
    say("installer: by a standard user, its last page started the program unraised")
    installer.uninstall(folder, installer.per_user_shortcut(), "HKCU",
                        [context.user / "Documents"])


def planted_uninstaller_alone(context, installer):
    """/D= a folder in the profile that holds nothing but a Desinstalar.exe
    that the installer did not write (the probe): the folder is taken, as the
    one that IT's removal leaves is, but no copy of this mode is installed
    there, so the planted uninstaller never runs; ours replaces it."""
    folder = context.user / "SopaPropia"
    planted = probes.plant(context, folder, UNINSTALLER).read_bytes()
    probes.forget_runs(context)
    say("installer: /D= a folder of the profile that holds a planted uninstaller alone")
    installer.install_silently(f"/D={context.wine.windows_path(folder)}")
    if probes.runs(context):
        raise Failure(f"the installer ran the planted uninstaller: {probes.runs(context)}")
    if (folder / UNINSTALLER).read_bytes() == planted:
        raise Failure(f"the installer kept the planted {UNINSTALLER}")
    installer.uninstall(folder, installer.per_user_shortcut(), "HKCU",
                        [context.user / "Documents"])
    say("installer: installed there, the planted uninstaller replaced and never run; removed")

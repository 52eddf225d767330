"""A signed set (script/windows-e2e --signed CAFILE): the installer, the
.msi and every program and library of the ZIP verify against CAFILE (which
holds the time-stamp server's root too, if they are time-stamped). Installed silently for this user, every installed program and
library verifies, the uninstaller that the installer wrote at install time
too, and the program started from the shortcut saves as usual; the
uninstaller removes it all. Installed with msiexec /qn, the .msi's files
verify and the program saves; msiexec /x removes it."""

from harness import Failure, run, say
from installer import Installer
from names import INSTALL_FOLDER, PROGRAM, UNINSTALLER
from program import Program
from steps_msi import dos_path


def verify(context, path):
    """osslsigncode's verdict on the Authenticode signature of `path`."""
    result = run(["osslsigncode", "verify", "-CAfile", str(context.signed_by),
                  "-TSA-CAfile", str(context.signed_by), "-in", str(path)], 120)
    if result.returncode != 0:
        output = (result.stdout + result.stderr).decode(errors="replace")
        raise Failure(f"{path} does not verify against {context.signed_by}:\n{output[-1500:]}")


def verify_folder(context, folder, also=()):
    """Every program and library under `folder` verifies; `also` names the
    ones that must be among them. Returns how many."""
    programs = sorted(p for p in folder.rglob("*") if p.suffix.lower() in (".exe", ".dll"))
    names = {p.name for p in programs}
    missing = [name for name in (PROGRAM, *also) if name not in names]
    if missing:
        raise Failure(f"{folder} holds no {', '.join(missing)}")
    for program in programs:
        verify(context, program)
    return len(programs)


def run_steps(context):
    for download in (context.setup, context.msi):
        verify(context, download)
    unpacked = context.scratch / "signed-zip"
    result = run(["unzip", "-q", str(context.zip_file), "-d", str(unpacked)], 120)
    if result.returncode != 0:
        raise Failure(f"{context.zip_file} does not unzip")
    count = verify_folder(context, unpacked)
    say(f"signed: the installer, the .msi and the ZIP's {count} programs and libraries verify")

    installer = Installer(context)
    installer.install_silently()
    folder = installer.per_user_folder()
    count = verify_folder(context, folder, also=(UNINSTALLER,))
    shortcut = installer.per_user_shortcut()
    Program(context).generate_from(context.user / "Documents", "start",
                                   context.wine.windows_path(shortcut))
    installer.uninstall(folder, shortcut, "HKCU", [context.user / "Documents"])
    say(f"signed: installed for this user, its {count} programs and libraries verify, "
        f"{UNINSTALLER} among them; the program saved; uninstalled")

    folder = context.wine.prefix / "drive_c" / "Program Files" / INSTALL_FOLDER
    msiexec(context, "/i")
    count = verify_folder(context, folder)
    Program(context).generate_from(context.user / "Documents", PROGRAM, cwd=folder)
    msiexec(context, "/x")
    if folder.exists() and any(folder.iterdir()):
        raise Failure(f"msiexec /x left {sorted(folder.iterdir())}")
    say(f"signed: the .msi installed {count} signed programs and libraries; the program saved; "
        "removed")


def msiexec(context, action):
    """msiexec ACTION on the .msi with /qn, its log among the run's logs."""
    log = context.wine.new_log(["msiexec.log"])
    result = context.wine.run("msiexec", action, dos_path(context.msi), "/qn", "/l*v",
                              dos_path(log), timeout=180)
    context.wine.wait_until_idle("msiexec")
    if result.returncode != 0:
        raise Failure(f"msiexec {action} /qn ended with {result.returncode}")

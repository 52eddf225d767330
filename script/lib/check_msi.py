"""The check of the Windows Installer package that packaging/make-msi built
(script/check windows). It reads the package's tables and summary with msiinfo and its files with
msiextract (msitools), and checks that it
  - installs for the machine (ALLUSERS=1), 64-bit (x64 template, 64-bit
    components), into Program Files\\<folder>, exactly the files of FOLDER
    (the ZIP's folder), byte for byte;
  - is of VERSION, with the product code and package code derived from it and
    EPOCH as the time of its summary;
  - makes the all-users Start-menu shortcuts to the program, started in the
    program's folder, and to the teacher's guide beside it, and the entry with the program's icon and no "Modify";
  - replaces older versions, refuses to replace a newer one, to install for
    one user, to install beside the setup .exe's copy, and to install into
    any folder given on the command line (INSTALLDIR), each with a Spanish
    message; the last before the folders are resolved, so that only a
    folder that was given is refused;
  - writes no rights of its own (no LockPermissions or
    MsiLockPermissionsEx table): Program Files' own protect the program.
"""
import hashlib
import importlib.machinery
import importlib.util
import os
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


# Refuses a folder given on the command line: see packaging/sopa-de-letras.wxs.in.
FOLDER_CONDITION = "Installed OR NOT INSTALLDIR"


class MsiError(Exception):
    """What the package does not do as it should."""


def load_make_msi():
    loader = importlib.machinery.SourceFileLoader("make_msi", str(ROOT / "packaging" / "make-msi"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def msiinfo(*arguments: str) -> str:
    # In a folder of its own: exporting a table with binary data (Icon) also
    # writes that data into files under the working folder.
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["msiinfo", *arguments], capture_output=True, text=True,
                                env=dict(os.environ, TZ="UTC"), cwd=scratch, check=False)
    if result.returncode != 0:
        raise MsiError(f"msiinfo {' '.join(arguments)} failed: {result.stderr.strip()}")
    return result.stdout


def table(msi: str, name: str) -> list[list[str]]:
    """The rows of table `name`; msiinfo export heads them with three lines
    (column names, column types, table name and keys)."""
    return [line.split("\t") for line in msiinfo("export", msi, name).splitlines()[3:]]


def digest_of(folder: Path) -> dict[str, str]:
    return {p.relative_to(folder).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def check(msi: str, folder: Path, version: str, epoch: int) -> str:
    """What the package `msi` is; raises MsiError unless it is the package of
    `version`, made at `epoch`, of the files of `folder`."""
    msi = str(Path(msi).resolve())
    tables = set(msiinfo("tables", msi).split())
    properties = dict(row[:2] for row in table(msi, "Property"))
    product_code, package_code = load_make_msi().codes(properties.get("UpgradeCode", "").strip("{}"),
                                                       version)
    expected = {"ALLUSERS": "1", "ProductVersion": version, "ProductCode": product_code,
                "ProductLanguage": "3082", "ARPNOMODIFY": "1"}
    for key, value in expected.items():
        if properties.get(key) != value:
            raise MsiError(f"the property {key} is {properties.get(key)!r}, not {value!r}")
    icons = [row[0] for row in table(msi, "Icon")]
    if properties.get("ARPPRODUCTICON") not in icons:
        raise MsiError("the entry's icon (ARPPRODUCTICON) is not in the Icon table")

    summary = dict(line.split(": ", 1) for line in msiinfo("suminfo", msi).splitlines()
                   if ": " in line)
    stamp = time.asctime(time.gmtime(epoch))
    for key, value in {"Template": "x64;3082", "Revision number (UUID)": package_code,
                       "Created": stamp, "Last saved": stamp}.items():
        if summary.get(key) != value:
            raise MsiError(f"the summary's {key} is {summary.get(key)!r}, not {value!r}")
    if int(summary.get("Source", "0").split()[0]) & 8:
        raise MsiError("the summary marks the package as needing no administrator")

    directories = {row[0]: (row[1], row[2]) for row in table(msi, "Directory")}
    if directories.get("INSTALLDIR", ("",))[0] != "ProgramFiles64Folder":
        raise MsiError("INSTALLDIR is not under ProgramFiles64Folder")
    components = table(msi, "Component")
    narrow = [row[0] for row in components if not int(row[3]) & 256]
    if narrow:
        raise MsiError(f"components that are not 64-bit: {narrow}")

    shortcuts = table(msi, "Shortcut")
    in_menu = [row for row in shortcuts if row[1] == "ProgramMenuFolder"]
    program = [row for row in in_menu if row[4].startswith("[INSTALLDIR]")]
    guide = [row for row in in_menu if row[4] == "[WindowsFolder]notepad.exe"]
    if len(shortcuts) != 2 or len(program) != 1 or len(guide) != 1:
        raise MsiError(f"not the two Start-menu shortcuts, the program's and the guide's in "
                      f"Notepad: {shortcuts}")
    target, working = program[0][4], program[0][11]
    if working != "INSTALLDIR":
        raise MsiError(f"the shortcut starts {target} in {working}, not the program in its folder")
    for name in (target, guide[0][5].strip('"')):
        if (not name.startswith("[INSTALLDIR]") or
                not (folder / name.removeprefix("[INSTALLDIR]")).is_file()):
            raise MsiError(f"a shortcut's {name} is not a file of {folder}")

    if "Upgrade" not in tables or "LaunchCondition" not in tables:
        raise MsiError("the package neither replaces older versions nor refuses newer ones")
    upgrades = {row[6]: row for row in table(msi, "Upgrade")}
    if "WIX_UPGRADE_DETECTED" not in upgrades or "WIX_DOWNGRADE_DETECTED" not in upgrades:
        raise MsiError(f"the Upgrade table does not find both older and newer versions: {upgrades}")
    conditions = dict(row[:2] for row in table(msi, "LaunchCondition"))
    for condition in ("NOT WIX_DOWNGRADE_DETECTED", "Installed OR ALLUSERS = 1",
                      "Installed OR NOT SETUP_EXE_ALL_USERS",
                      "Installed OR NOT SETUP_EXE_THIS_USER", FOLDER_CONDITION):
        if "instal" not in conditions.get(condition, ""):
            raise MsiError(f"no Spanish message for the launch condition {condition}")
    if "Archivos de programa" not in conditions[FOLDER_CONDITION]:
        raise MsiError(f"the refusal of INSTALLDIR does not name Program Files: "
                      f"{conditions[FOLDER_CONDITION]}")
    rights = sorted(tables & {"LockPermissions", "MsiLockPermissionsEx"})
    if rights:
        raise MsiError(f"the package writes rights of its own ({', '.join(rights)})")
    sequences = [name for name in ("InstallExecuteSequence", "InstallUISequence")
                 if name in tables]
    for name in sequences:
        order = {row[0]: int(row[2]) for row in table(msi, name)}
        for action in ("FindRelatedProducts", "AppSearch", "LaunchConditions",
                       "CostFinalize", *(("RemoveExistingProducts",)
                                         if name == "InstallExecuteSequence" else ())):
            if action not in order:
                raise MsiError(f"{name} lacks {action}")
        # After CostFinalize INSTALLDIR always holds the folder.
        if order["LaunchConditions"] >= order["CostFinalize"]:
            raise MsiError(f"{name} checks INSTALLDIR after CostFinalize has resolved it")
    if "InstallExecuteSequence" not in sequences:
        raise MsiError("the package has no InstallExecuteSequence")

    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["msiextract", "-C", scratch, msi], capture_output=True,
                                check=False)
        if result.returncode != 0:
            raise MsiError(f"msiextract failed: {result.stderr.decode(errors='replace')}")
        installed = Path(scratch) / directories["INSTALLDIR"][1]
        if digest_of(installed) != digest_of(folder):
            theirs, ours = set(digest_of(installed).items()), set(digest_of(folder).items())
            raise MsiError(f"the package's files differ from {folder}: "
                          f"{sorted(dict(theirs - ours))} in the package, "
                          f"{sorted(dict(ours - theirs))} in the folder")
    return (f"the .msi: {len(table(msi, 'File'))} files as in {folder.name}, for the machine, "
            f"version {version}, product code {product_code}")

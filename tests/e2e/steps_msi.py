"""The Windows Installer package, as school IT deploys it: refused for one
user (ALLUSERS=) and into a folder of the command line (INSTALLDIR=, a
folder that a pupil prepared with an uninstaller and a qt.conf of their
own, neither run nor kept), installed and removed by each msiexec line of IT's
guide as written, installed with msiexec /qn (the ZIP's files, the shortcut,
the entry) and again over itself; the program started from the shortcut by
two users, each saving into their own Documents; upgraded by a raised version
built from a changed copy of the ZIP's folder, and the older version refused,
silently and with a message; the setup .exe refused beside it in both modes;
removed with msiexec /x /qn, a document in its folder and the users'
Documents kept; and itself refused beside either copy of the setup .exe.

Wine's msiexec is not Windows': it puts the per-machine shortcut into the
installing user's Start menu (Windows: the one of all users), shows its
refusals in a box of its own titled "Install Failed", and its exit codes
reach Linux cut to their last byte (1603 as 67)."""

import importlib.machinery
import importlib.util
import re
import shutil
import time

import guides
from harness import Failure, run, say, wait_for
from installer import Installer
from planted import PlantedFolder
from names import (DOCUMENT, GUIDE, GUIDE_SHORTCUT, INSTALL_FOLDER, PROGRAM, SHORTCUT, TITLE,
                   UNINSTALL_KEY, VERSION)
from program import Program
from settings import ROOT
from steps_all_users import second_account, second_user
from windows_files import digest_of, read_shortcut

ERROR_INSTALL_FAILURE = 1603  # the package refused: a launch condition
ERROR_PRODUCT_VERSION = 1638  # the setup .exe, beside an installed .msi
INSTALLER = r"HKLM\Software\Classes\Installer"
UPGRADE_CODES = INSTALLER + r"\UpgradeCodes"
ENTRIES = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
REFUSAL_PATTERN = "^Install Failed$"  # Wine's message box for a launch condition


def load_make_msi():
    """packaging/make-msi: the codes it derives, and the raised version's build."""
    loader = importlib.machinery.SourceFileLoader("make_msi",
                                                  str(ROOT / "packaging" / "make-msi"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


make_msi = load_make_msi()


def dos_path(path):
    """What the programs in the prefix call a file of this machine (Z: is /)."""
    return "Z:" + str(path).replace("/", "\\")


def packed(guid):
    """A GUID as Windows Installer names its registry keys: each of the first
    three groups reversed, then the two digits of each further byte swapped."""
    digits = guid.strip("{}").replace("-", "")
    return (digits[:8][::-1] + digits[8:12][::-1] + digits[12:16][::-1] +
            "".join(digits[i:i + 2][::-1] for i in range(16, 32, 2)))


class Package:
    """msiexec on the run's prefix, and what the package leaves there."""

    def __init__(self, context):
        self.context = context
        self.wine = context.wine
        self.upgrade_code = make_msi.upgrade_code(context.msi_source)

    def folder(self):
        return self.wine.prefix / "drive_c" / "Program Files" / INSTALL_FOLDER

    def shortcuts(self, name=SHORTCUT):
        """The shortcuts `name` found where one may be: the all-users Start
        menu (Windows) and the installing user's (Wine)."""
        start_menu = ("Microsoft", "Windows", "Start Menu", "Programs", name)
        places = [self.wine.prefix.joinpath("drive_c", "ProgramData", *start_menu),
                  self.context.user.joinpath("AppData", "Roaming", *start_menu)]
        return [path for path in places if path.exists()]

    def msiexec(self, *arguments, expect=0):
        """msiexec with a verbose log among the run's logs, to its end."""
        log = self.wine.new_log(["msiexec.log"])
        result = self.wine.run("msiexec", *arguments, "/l*v", dos_path(log), timeout=180)
        # Its service too: the prefix changes hands between users.
        self.wine.wait_until_idle("msiexec")
        if result.returncode != expect & 0xFF:
            raise Failure(f"msiexec {' '.join(map(str, arguments))} ended with "
                          f"{result.returncode}, not {expect} ({expect & 0xFF} under Wine)")

    def products(self, tree=None):
        """The products that Windows Installer lists by the upgrade code."""
        if tree is None:
            tree = self.reg_tree(UPGRADE_CODES)
        return sorted(tree.get(f"{UPGRADE_CODES}\\{packed(self.upgrade_code)}".lower(), {}))

    def reg_tree(self, key):
        """The values of `key` and of every key under it, by the key's name
        (in lower case, its root as in `key`): one Wine program for them all,
        as each takes a while to start."""
        result = self.wine.run("reg", "query", key, "/s", timeout=60)
        root, _, _ = key.partition("\\")
        tree, values = {}, None
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                values = tree.setdefault(root.lower() + "\\" + line.split("\\", 1)[1].lower(), {})
            elif values is not None and (match := re.match(r"^\s+(.*?)\s+REG_\w+\s+(.*?)\s*$",
                                                           line)):
                values[match.group(1)] = match.group(2)
        return tree

    def check_installed(self, version, folder):
        """Version `version` installed, and nothing else: exactly the files of
        `folder`, one shortcut to the program started in its own folder, one
        entry with the program's icon. Returns the shortcut."""
        product_code = make_msi.codes(self.upgrade_code, version)[0]
        installer = self.reg_tree(INSTALLER)
        entries = self.reg_tree(ENTRIES)
        if self.products(installer) != [packed(product_code)]:
            raise Failure(f"Windows Installer lists {self.products(installer)} by the upgrade "
                          f"code, not the one product {packed(product_code)} of {version}")
        if digest_of(self.folder()) != digest_of(folder):
            raise Failure(f"{self.folder()} does not hold exactly the files of {folder}")
        shortcuts = self.shortcuts()
        if len(shortcuts) != 1:
            raise Failure(f"not one shortcut but {shortcuts}")
        link = read_shortcut(shortcuts[0])
        expected = (self.wine.windows_path(self.folder() / PROGRAM).lower(),
                    self.wine.windows_path(self.folder()).lower())
        # Windows Installer writes a folder with its closing backslash.
        if (link["target"].lower(), link["working"].lower().rstrip("\\")) != expected:
            raise Failure(f"the shortcut is {link}, not the program started in its folder")
        guide_links = self.shortcuts(GUIDE_SHORTCUT)
        opens = read_shortcut(guide_links[0]) if len(guide_links) == 1 else {}
        guide = self.wine.windows_path(self.folder() / GUIDE).lower()
        if (not opens.get("target", "").lower().endswith("\\notepad.exe") or
                opens.get("arguments", "").strip('"').lower() != guide):
            raise Failure(f"the guide's shortcuts {guide_links} are not one that opens the guide "
                          f"in Notepad: {opens}")
        entry = entries.get(f"{ENTRIES}\\{product_code}".lower(), {})
        wanted = {"DisplayName": TITLE, "DisplayVersion": version, "Publisher": "Sopa de Letras",
                  "NoModify": "0x1", "WindowsInstaller": "0x1"}
        if {key: entry.get(key) for key in wanted} != wanted:
            raise Failure(f"the installed programs list it as {entry}")
        icon = installer.get(f"{INSTALLER}\\Products\\{packed(product_code)}".lower(),
                             {}).get("ProductIcon", "")
        icon_file = self.wine.prefix / "drive_c" / icon[3:].replace("\\", "/")
        program_icon = (ROOT / "packaging" / "sopa-de-letras.ico").read_bytes()
        if not icon or not icon_file.is_file() or icon_file.read_bytes() != program_icon:
            raise Failure(f"the entry's icon '{icon}' is not the program's")
        if (f"hklm\\{UNINSTALL_KEY}".lower() in entries or
                self.wine.reg_query(f"HKCU\\{UNINSTALL_KEY}") is not None):
            raise Failure("an entry of the setup .exe beside the .msi's")
        return shortcuts[0]


def refuse_other_folder(context, package):
    """INSTALLDIR set to C:\\Sopa, which a pupil made with a Desinstalar.exe and
    a qt.conf of their own: the package is refused (1603), its launch
    condition before anything is written. Nothing lands in C:\\Sopa or
    Program Files, no shortcut points anywhere, and the probe never runs."""
    wine = context.wine
    planted = PlantedFolder(context, wine.prefix / "drive_c" / "Sopa")
    planted.probe_works()
    for options in (("INSTALLDIR=C:\\Sopa",), ("INSTALLDIR=C:\\Sopa\\",),
                    ("INSTALLDIR=C:\\Program Files\\Sopa de Letras",)):
        package.msiexec("/i", dos_path(context.msi), *options, "/qn",
                        expect=ERROR_INSTALL_FAILURE)
        planted.check_untouched(f"msiexec /i {options[0]} /qn")
        links = [path for path in (wine.prefix / "drive_c").rglob("*.lnk")
                 if "c:\\sopa" in " ".join(read_shortcut(path).values()).lower()]
        if package.products() or package.folder().exists() or package.shortcuts() or links:
            raise Failure(f"msiexec /i {options[0]} /qn installed: {package.products()} "
                          f"{package.folder()} {links}")
    planted.remove()


class GuideLines:
    """The msiexec lines of IT's guide beside the package, each run as IT
    runs it: by cmd, from a batch file, in the folder that holds the
    package (cmd expands %TEMP% for the log). Which were run is kept, so
    that the run can tell that none was left untried."""

    def __init__(self, context):
        self.context = context
        self.lines = guides.command_lines(context.msi.parent, "msiexec")
        self.tried = set()

    def run(self, *parts, expect=0):
        """Runs the guide's one line that holds each of `parts`."""
        found = [line for line in self.lines if all(part in line.split() for part in parts)]
        if len(found) != 1:
            raise Failure(f"IT's guide has not one msiexec line with {parts}: {found}")
        line = found[0]
        script = self.context.scratch / f"guide-{len(self.tried)}.bat"
        script.write_bytes(f"@{line}\r\n@exit /b %errorlevel%\r\n".encode("cp1252"))
        logs = re.findall(r'"%TEMP%\\([^"]+)"', line)
        for log in logs:
            for earlier in self.context.user.rglob(log):
                earlier.unlink()
        wine = self.context.wine
        result = wine.run("cmd", "/c", dos_path(script), cwd=self.context.msi.parent,
                          timeout=180)
        wine.wait_until_idle("msiexec")
        if result.returncode != expect & 0xFF:
            raise Failure(f"the guide's «{line}» ended with {result.returncode}, not {expect}")
        for log in logs:
            if not list(self.context.user.rglob(log)):
                raise Failure(f"the guide's «{line}» wrote no log {log} into %TEMP%")
        self.tried.add(line)
        return line

    def check_all_tried(self):
        left = [line for line in self.lines if line not in self.tried]
        if left:
            raise Failure(f"IT's guide gives msiexec lines that the run did not try: {left}")


def check_removed(package, what):
    """Nothing of the package left: no product, no file, no shortcut."""
    files = [p for p in package.folder().rglob("*") if p.is_file()] \
        if package.folder().exists() else []
    if package.products() or files or package.shortcuts() or package.shortcuts(GUIDE_SHORTCUT):
        raise Failure(f"{what} left {package.products()} {files} {package.shortcuts()}")


def run_steps(context):
    package = Package(context)
    program = Program(context)
    installer = Installer(context)
    zipped = context.unpacked_zip()

    say("msi: msiexec /i /qn INSTALLDIR=C:\\Sopa, a folder that a pupil prepared")
    refuse_other_folder(context, package)
    say("msi: refused (1603) for any INSTALLDIR, Program Files' own too; nothing installed, "
        "no shortcut, the planted Desinstalar.exe never ran and the folder as it was")

    say("msi: msiexec /i /qn, first asked for a per-user install (ALLUSERS=)")
    package.msiexec("/i", dos_path(context.msi), "ALLUSERS=", "/qn", expect=ERROR_INSTALL_FAILURE)
    if package.products() or package.folder().exists() or package.shortcuts():
        raise Failure("the .msi installed with ALLUSERS= (for one user)")
    lines = GuideLines(context)
    for parts in (("/i",), ("/x", context.msi.name),
                  ("/i",), ("/x", make_msi.codes(package.upgrade_code, VERSION)[0]), ("/i",)):
        line = lines.run(*parts)
        if parts[0] == "/i":
            shortcut = package.check_installed(VERSION, zipped)
        else:
            check_removed(package, f"the guide's «{line}»")
    lines.check_all_tried()
    package.msiexec("/i", dos_path(context.msi), "/qn")
    package.check_installed(VERSION, zipped)
    say(f"msi: each msiexec line of IT's guide, as written: installed (the ZIP's files under "
        f"Program Files, one entry, one shortcut, {shortcut}), removed by the package and by "
        "its product code; installed again over itself")
    guides.expect_named(package.folder(), {
        "the folder": context.wine.windows_path(package.folder()),
        "the product code": make_msi.codes(package.upgrade_code, VERSION)[0],
        "the upgrade code": "{" + package.upgrade_code + "}",
        "the refusal's exit code":
            f"{ERROR_INSTALL_FAILURE} si el paquete rechaza la instalación",
        "the folder refused": "con INSTALLDIR= en la línea de comandos",
        "the setup's exit code beside it":
            f"{ERROR_PRODUCT_VERSION} hay una copia del .msi instalada"})
    say("guide: IT's guide names the folder, the product and upgrade codes that Windows "
        "Installer registered, and the exit codes seen")
    program.generate_from(context.user / "Documents", "start",
                          context.wine.windows_path(shortcut))
    say("msi: started from the shortcut, the program saved into Documents")
    with second_account(context) as account:
        second = second_user(context, shortcut, account)

    # A raised version from a changed copy of the ZIP's folder: one file
    # changed, one gone, as between two releases.
    newer = raised(VERSION)
    say(f"msi: upgrading to {newer}, built from the same folder changed")
    folder = context.scratch / "raised" / zipped.name
    shutil.copytree(zipped, folder)
    (folder / "licenses" / "LEEME.txt").write_text(f"Versión {newer}\n", encoding="utf-8")
    (folder / "licenses" / "Apache-2.0.txt").unlink()
    newer_msi = context.scratch / "raised" / f"sopa-de-letras-{newer}-win64.msi"
    make_msi.build(folder, context.msi_source, newer_msi, newer, int(time.time()))
    package.msiexec("/i", dos_path(newer_msi), "/qn")
    package.check_installed(newer, folder)
    say("msi: one product, one entry, one shortcut, the newer files and no file the newer "
        "version lacks")

    say(f"msi: the older {VERSION} over it, with /qn and with Windows Installer's window")
    package.msiexec("/i", dos_path(context.msi), "/qn", expect=ERROR_INSTALL_FAILURE)
    package.check_installed(newer, folder)
    refuse_with_message(context, package)
    package.check_installed(newer, folder)
    say("msi: the older version refused, silently and with its message; nothing changed")

    say("msi: the setup .exe beside it, for all users and for this user")
    for options in (("/AllUsers",), ()):
        result = context.wine.run(context.setup, "/S", *options, timeout=180)
        context.wine.wait_until_idle("the installer")
        if result.returncode != ERROR_PRODUCT_VERSION & 0xFF:
            raise Failure(f"the setup .exe /S {' '.join(options)} beside the .msi ended with "
                          f"{result.returncode}, not {ERROR_PRODUCT_VERSION}")
        package.check_installed(newer, folder)
        if installer.per_user_folder().exists():
            raise Failure("the refused setup .exe installed for this user")
    say("msi: the setup .exe refused in both modes and changed nothing")

    say("msi: msiexec /x /qn")
    (package.folder() / DOCUMENT).write_bytes(b"a document saved beside the program")
    documents = [context.user / "Documents", second / "Documents"]
    kept = [digest_of(d) for d in documents]
    package.msiexec("/x", dos_path(newer_msi), "/qn")
    left = sorted(str(p.relative_to(package.folder())) for p in package.folder().rglob("*"))
    if left != [DOCUMENT]:
        raise Failure(f"msiexec /x left in the program's folder: {left}")
    left = package.shortcuts() + package.shortcuts(GUIDE_SHORTCUT)
    if left or package.products():
        raise Failure(f"msiexec /x left {left} {package.products()}")
    if context.wine.reg_query(f"{ENTRIES}\\{make_msi.codes(package.upgrade_code, newer)[0]}"):
        raise Failure("msiexec /x left the entry")
    if [digest_of(d) for d in documents] != kept:
        raise Failure("msiexec /x changed the users' documents")
    shutil.rmtree(package.folder())
    say("msi: removed all it installed, kept the document in its folder and both users' "
        "Documents")

    say("msi: over the setup .exe's copies, for all users and for this user")
    for options, folder, shortcut, root, check in (
            (("/AllUsers",), installer.all_users_folder(), installer.all_users_shortcut(),
             "HKLM", installer.check_all_users),
            ((), installer.per_user_folder(), installer.per_user_shortcut(), "HKCU",
             installer.check_per_user)):
        installer.install_silently(*options)
        before = digest_of(folder)
        package.msiexec("/i", dos_path(context.msi), "/qn", expect=ERROR_INSTALL_FAILURE)
        if package.products() or digest_of(folder) != before:
            raise Failure(f"the .msi went ahead beside the setup .exe's copy in {folder}")
        check()
        uninstall_as_the_guide_says(context, folder, shortcut, root)
    say("msi: refused beside both copies of the setup .exe, which stayed as they were; each "
        "removed by IT's guide's script for its mode, which waited and returned 0")


def uninstall_as_the_guide_says(context, folder, shortcut, root):
    """The guide's script that removes the setup's copy in `folder` and
    returns the uninstaller's own code: its lines from the one that starts
    the uninstaller in that folder, run from a batch file by cmd. Nothing
    of the copy is left, the folder neither."""
    wine = context.wine
    lines = guides.read_guide(context.msi.parent).splitlines()
    starts = [at for at, line in enumerate(lines) if line.startswith("  start ")]
    blocks = []
    for at in starts:
        block = []
        for line in lines[at:]:
            if not line.startswith("  "):
                break
            block.append(line.strip())
        blocks.append(block)
    named = wine.windows_path(folder).lower()
    local = wine.windows_path(context.user / "AppData" / "Local").lower()
    found = [block for block in blocks
             if named in block[0].lower().replace("%localappdata%", local)]
    if len(found) != 1:
        raise Failure(f"IT's guide has not one script that uninstalls from {named}: {blocks}")
    script = context.scratch / "guide-uninstall.bat"
    script.write_bytes(("@echo off\r\n" + "\r\n".join(found[0]) + "\r\n").encode("cp1252"))
    # The run has Wine load the program's own zlib1.dll (WINEDLLOVERRIDES),
    # and Wine's own modules load a zlib1.dll too: in the uninstaller, which
    # _?= runs in the program's folder, they would take the program's and
    # hold it open, so that it could not be removed. Windows' own modules
    # load none.
    saved = wine.base_environment
    wine.base_environment = dict(saved, WINEDLLOVERRIDES=without_override(
        saved.get("WINEDLLOVERRIDES", ""), "zlib1"))
    try:
        result = wine.run("cmd", "/c", dos_path(script), timeout=180)
        wine.wait_until_idle("the uninstaller")
    finally:
        wine.base_environment = saved
    if result.returncode != 0:
        raise Failure(f"the guide's script {found[0]} ended with {result.returncode}")
    left = sorted(str(p.relative_to(folder)) for p in folder.rglob("*")) \
        if folder.exists() else []
    entry = wine.reg_query(f"{root}\\{UNINSTALL_KEY}")
    if folder.exists() or shortcut.exists() or entry is not None:
        raise Failure(f"the guide's script {found[0]} left the folder {folder} ({left}), "
                      f"the shortcut ({shortcut.exists()}) or the entry ({entry})")


def without_override(overrides, name):
    """WINEDLLOVERRIDES `overrides` ("a,b=n,b;c=d") without the module `name`."""
    groups = []
    for group in overrides.split(";"):
        names, _, mode = group.partition("=")
        kept = [module for module in names.split(",") if module and module != name]
        if kept:
            groups.append(",".join(kept) + "=" + mode)
    return ";".join(groups)


def raised(version):
    major, minor, build = (int(part) for part in version.split("."))
    return f"{major}.{minor}.{build + 1}"


def refuse_with_message(context, package):
    """The older package through Windows Installer's window: its message
    comes (kept as a picture), and Enter dismisses it."""
    screen = context.screen
    context.wine.start("msiexec", "/i", dos_path(context.msi))
    box = wait_for("the message that a newer version is installed",
                   lambda: screen.windows(REFUSAL_PATTERN), lambda seen: len(seen) == 1, 60)[0]
    screen.page_picture("msi-newer-installed")
    screen.activate(box)
    screen.keys("Return")
    wait_for("the message to close", lambda: screen.windows(REFUSAL_PATTERN),
             lambda seen: not seen, 20)
    context.wine.wait_until_idle("msiexec")

"""The check of the Windows downloads that script/package windows made, run
by script/check windows: the ZIP's one folder and its files, licences
included; every module 64-bit, with ASLR at any address and DEP, stripped,
importing only what the folder or Windows holds, what is built here with the
stack protector; the program's DLL search, resources, manifest and hardened
compilation; the installer's and its uninstaller's flags and manifest and
Spanish texts (check_installer_texts.py); the .msi (check_msi.py).

    script/check windows [DIR] [--build BUILD]

DIR is the package folder (BUILD/package by default), BUILD the cross build
that made it (build/windows-cross by default)."""

import argparse
import json
import re
import shutil
import subprocess
import tempfile
import time
import zipfile
from pathlib import Path

import check_installer_texts
import check_manifest
import check_msi
from harness import Failure, say
from settings import ROOT, read_project, wine_native_dlls

OBJDUMP = "x86_64-w64-mingw32-objdump"
# DLLs that every 64-bit Windows has: the program and Qt may import these and
# nothing else from outside the folder.
SYSTEM_DLLS = frozenset("""
    advapi32.dll authz.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll
    d3d9.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
    mpr.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll setupapi.dll shcore.dll
    shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
    winspool.drv ws2_32.dll wtsapi32.dll""".split())
# The DLLs that come built from Debian's MinGW-w64 packages; every other module
# is built here (cmake/mingw-w64-x86_64.cmake's hardening flags).
DEBIAN_RUNTIME = frozenset(("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libssp-0.dll",
                            "libwinpthread-1.dll", "zlib1.dll"))
# ASLR at any 64-bit address, and DEP.
PE_FLAGS = ("DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT")
FOLDER_FILES = ("sopa-de-letras.exe", "qt.conf", "translations/qtbase_es.qm",
                "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "Guia.txt",
                "Guia-administradores.txt")
# The program's, and those of what the folder bundles.
LICENCES = ("LICENSE.txt", "licenses/LEEME.txt", "licenses/qt6-base.txt",
            "licenses/qt6-translations.txt", "licenses/LGPL-3.txt", "licenses/GPL-3.txt",
            "licenses/libzip.txt", "licenses/zlib.txt", "licenses/gcc-runtime.txt",
            "licenses/mingw-w64.txt")
# The installer's script as CPack wrote it, beside the downloads.
INSTALLER_SCRIPT = "_CPack_Packages/win64/NSIS/project.nsi"
EXECUTION_LEVELS = {"Admin": "requireAdministrator", "Power": "requireAdministrator",
                    "Highest": "highestAvailable"}


class PeHeaders:
    """What objdump -p and -h say of a PE file."""

    def __init__(self, private, sections):
        self.pe32_plus = bool(re.search(r"^Magic.*020b", private, re.MULTILINE))
        block = re.search(r"^DllCharacteristics.*?(?=^SizeOfStackReserve)", private,
                          re.MULTILINE | re.DOTALL)
        self.dll_characteristics = set(block[0].split()[2:]) if block else set()
        self.relocations_stripped = bool(re.search(r"^Characteristics[^\n]*\n(\t[^\n]*\n)*"
                                                   r"\trelocations stripped", private, re.MULTILINE))
        # Each imported DLL (lower case) with the names it imports.
        self.imports = {}
        for match in re.finditer(r"^\s*DLL Name: (\S+)\n(.*?)(?=^\s*$)", private,
                                 re.MULTILINE | re.DOTALL):
            names = re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)", match[2], re.MULTILINE)
            self.imports.setdefault(match[1].lower(), []).extend(names)
        self.resource_types = {int(value, 16) for value in
                               re.findall(r"^[0-9a-f]*   Entry: ID: 0x([0-9a-f]+),", private,
                                          re.MULTILINE)}
        self.sections = re.findall(r"^\s+\d+\s+(\S+)\s", sections, re.MULTILINE)


def pe_headers(path):
    def objdump(option):
        result = subprocess.run([OBJDUMP, option, str(path)], capture_output=True, text=True,
                                errors="replace")
        if result.returncode != 0:
            raise Failure(f"{path.name} is not a PE file: {result.stderr.strip()}")
        return result.stdout
    return PeHeaders(objdump("-p"), objdump("-h"))


def flag_faults(name, headers, relocations=True):
    """What keeps a module from being 64-bit with ASLR at any address and DEP."""
    faults = [] if headers.pe32_plus else [f"{name} is not 64-bit (PE32+)"]
    faults += [f"{name} lacks {flag} in its PE header" for flag in PE_FLAGS
               if flag not in headers.dll_characteristics]
    if relocations and headers.relocations_stripped:
        faults.append(f"{name} has no relocations, so ASLR cannot move it")
    return faults


def module_faults(name, headers, shipped):
    """What keeps a module of the folder from being as shipped: the flags,
    stripped, the stack protector where it is built here, every import
    found in the folder (`shipped`, lower case) or in Windows."""
    faults = flag_faults(name, headers)
    base = name.rsplit("/", 1)[-1].lower()
    if base not in DEBIAN_RUNTIME and "__stack_chk_fail" not in headers.imports.get("libssp-0.dll", []):
        faults.append(f"{name} is not built with the stack protector "
                      "(no __stack_chk_fail from libssp-0.dll)")
    for dll in sorted(headers.imports):
        if dll.startswith(("api-ms-win-", "ext-ms-win-")):
            continue
        if dll not in shipped and dll not in SYSTEM_DLLS:
            faults.append(f"{name} imports {dll}, which is neither in the folder nor a "
                          "Windows system DLL")
    if any(section.startswith(".debug_") for section in headers.sections):
        faults.append(f"{name} is not stripped")
    return faults


def unhardened_sources(compile_commands):
    """The C and C++ files compiled without the stack protector and
    _FORTIFY_SOURCE; all of them when there are none."""
    entries = [entry for entry in compile_commands if entry["file"].endswith((".c", ".cpp"))]
    bare = [entry["file"] for entry in entries
            if not {"-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"} <= set(entry["command"].split())]
    return bare if entries else ["no file"]


def llvm_rc():
    """llvm-rc: llvm-N installs it as llvm-rc-N and under /usr/lib/llvm-N/bin; a
    plain llvm-rc comes only with the llvm metapackage. The newest one serves."""
    def version(path):
        found = re.search(r"(\d+)", Path(path).name) or re.search(r"llvm-(\d+)", str(path))
        return int(found[1]) if found else 0
    candidates = [shutil.which("llvm-rc")]
    for folder in map(Path, ("/usr/bin", *sorted(map(str, Path("/usr/lib").glob("llvm-*/bin"))))):
        candidates += sorted((str(path) for path in folder.glob("llvm-rc*")), key=version, reverse=True)
    found = next((candidate for candidate in candidates if candidate and Path(candidate).is_file()),
                 None)
    if not found:
        raise Failure("llvm-rc is not installed (script/bootstrap installs llvm-14)")
    return found


def check_resources(program, headers, rc, scratch, title):
    # The icon (resource type 14, a group icon) and the version (type 16) with
    # the product name that the file's properties show.
    if 14 not in headers.resource_types:
        raise Failure("sopa-de-letras.exe has no icon resource")
    if 16 not in headers.resource_types:
        raise Failure("sopa-de-letras.exe has no version resource")
    if title.encode("utf-16-le") not in program.read_bytes():
        raise Failure("sopa-de-letras.exe's version resource lacks its product name")
    # The resources compile with llvm-rc too, which reads them as the Visual
    # Studio build's rc.exe does (stricter than windres), given a stub of the
    # two winver.h constants they use. The configured copy of the build has
    # every placeholder filled in.
    if not rc.is_file():
        raise Failure(f"the build has no configured {rc}")
    compile_resources(rc, scratch)


def compile_resources(rc, scratch):
    """Compiles `rc` with llvm-rc into the scratch folder, or raises Failure
    with what llvm-rc said."""
    (scratch / "rc").mkdir()
    (scratch / "rc/winver.h").write_text("#define VOS_NT_WINDOWS32 0x00040004L\n"
                                         "#define VFT_APP 0x00000001L\n")
    compiler = llvm_rc()
    # llvm-rc reads options as rc.exe does, after a slash too: an input such
    # as /check/... or /dev/shm/... would be its /C or /D option, not a file.
    result = subprocess.run([compiler, "-I", str(scratch / "rc"), "/FO",
                             str(scratch / "rc/sopa-de-letras.res"), "--", str(rc)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"packaging/sopa-de-letras.rc.in does not compile with {compiler}: "
                      f"{(result.stdout + result.stderr).strip()}")


def uninstaller_of(script, scratch):
    """The uninstaller that the installer of `script` (project.nsi, sorted as
    packaging/makensis-sorted left it) writes at install time: makensis run
    once more, into the scratch folder, hands it to !uninstfinalize, which
    keeps a copy. Given on the command line, that line changes nothing of
    the published installer, whose makensis run (CPack's) has none: with it,
    makensis stores the uninstaller whole, and the installer's bytes differ."""
    copy = scratch / "Desinstalar.exe"
    result = subprocess.run(["makensis", "-V2", f"-X!uninstfinalize 'cp \"%1\" \"{copy}\"' = 0",
                             script.name, f"-XOutFile {scratch / 'copia.exe'}"],
                            cwd=script.parent, capture_output=True, text=True)
    if result.returncode != 0 or not copy.is_file():
        raise Failure(f"makensis gave no copy of the uninstaller: {(result.stdout + result.stderr).strip()}")
    return copy


def setup_execution_level(template):
    """The manifest's level of the execution level that NSIS.template.in asks for."""
    found = re.search(r"^!define MULTIUSER_EXECUTIONLEVEL ([A-Za-z]*)", template, re.MULTILINE)
    return EXECUTION_LEVELS.get(found[1] if found else "", "asInvoker")


def manifest(path, *expected):
    try:
        say(f"{path.name}: {check_manifest.check(path, *expected)}")
    except (check_manifest.ManifestError, OSError) as error:
        raise Failure(f"{path.name}'s manifest is not as it should be: {error}") from error


def check(out, build):
    """Every check of the downloads in `out`, made from the cross build `build`."""
    version, title = read_project()
    name = f"sopa-de-letras-{version}-win64"
    zip_path, setup, msi = out / f"{name}.zip", out / f"{name}-setup.exe", out / f"{name}.msi"
    for download in (zip_path, setup, msi, out / "Guia-administradores.txt"):
        if not download.is_file():
            raise Failure(f"no {download}: run script/package windows")
    if shutil.which(OBJDUMP) is None:
        raise Failure(f"{OBJDUMP} is not installed (MinGW-w64 binutils)")

    # The installer's Spanish, NSIS's own strings included: one neutral register.
    try:
        count = check_installer_texts.check(out / INSTALLER_SCRIPT)
    except check_installer_texts.TextsError as error:
        raise Failure(f"the installer's Spanish texts are not all the project's register: {error}") \
            from error
    say(f"the installer's {count} Spanish strings are in the project's register")

    with tempfile.TemporaryDirectory(prefix="check-windows-") as folder:
        scratch = Path(folder)
        epoch = build_epoch()
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(scratch / "zip")
            # Every entry carries the build's time (packaging/repack-zip), to
            # the two seconds of a ZIP's clock.
            stamps = {info.date_time for info in archive.infolist()}
        made = time.gmtime(epoch - epoch % 2)[:6]
        if stamps != {made}:
            raise Failure(f"{zip_path.name} was not made from this commit: its entries' times are "
                          f"{sorted(stamps)[:3]}, this commit's is {made} (SOURCE_DATE_EPOCH {epoch}); "
                          "run script/package windows again")
        entries = sorted(path.name for path in (scratch / "zip").iterdir())
        if entries != [name]:
            raise Failure(f"{zip_path.name} holds {' '.join(entries)} instead of the one folder {name}")
        unpacked = scratch / "zip" / name
        for file in FOLDER_FILES:
            if not (unpacked / file).is_file():
                raise Failure(f"{zip_path.name} lacks {name}/{file}")
        for file in LICENCES:
            if not (unpacked / file).is_file() or (unpacked / file).stat().st_size == 0:
                raise Failure(f"{zip_path.name} lacks {name}/{file}")
        if re.search(r"@[A-Z_]*@", (unpacked / "licenses/LEEME.txt").read_text()):
            raise Failure("licenses/LEEME.txt has an unfilled placeholder")

        # Windows looks for a plugin's DLLs in the program's folder too, so
        # the top level of the folder serves every module.
        shipped = {path.name.lower() for path in unpacked.iterdir() if path.suffix.lower() == ".dll"}
        modules = sorted(path.relative_to(unpacked).as_posix() for path in unpacked.rglob("*")
                         if path.suffix.lower() in (".exe", ".dll"))
        hardened = 0
        for module in modules:
            headers = pe_headers(unpacked / module)
            faults = module_faults(module, headers, shipped)
            if faults:
                raise Failure("; ".join(faults))
            hardened += module.rsplit("/", 1)[-1].lower() not in DEBIAN_RUNTIME
        # Under Wine every shipped DLL is loaded as shipped, also where Wine
        # has one of its own (zlib1.dll): script/lib/wine.env names each one
        # native first (=n,b).
        native = set(wine_native_dlls())
        for module in modules:
            dll = module.rsplit("/", 1)[-1].lower()
            if dll.endswith(".dll") and dll[:-4] not in native:
                raise Failure(f"script/lib/wine.env does not have Wine load the shipped {module} "
                              f"(WINEDLLOVERRIDES {dll[:-4]}=n,b)")

        # The program looks for DLLs in its own folder and in System32 only,
        # from before it enters Documents (the DLL search of app/): the two
        # places where the check above finds every import, and Qt's plugins theirs.
        program = unpacked / "sopa-de-letras.exe"
        program_headers = pe_headers(program)
        if "SetDefaultDllDirectories" not in program_headers.imports.get("kernel32.dll", []):
            raise Failure("sopa-de-letras.exe does not call SetDefaultDllDirectories: "
                          "it would load DLLs from Documents")
        # That import can come from Qt's static entry point alone: the
        # program's own code must have been compiled with the hardening flags,
        # every file of it.
        bare = unhardened_sources(json.loads((build / "compile_commands.json").read_text()))
        if bare:
            raise Failure("the program is not compiled hardened: compiled without "
                          f"-fstack-protector-strong -D_FORTIFY_SOURCE=2: {' '.join(bare)}")
        check_resources(program, program_headers, build / "app/sopa-de-letras.rc", scratch, title)

        # The manifests. The program's: it runs with its user's rights
        # (asInvoker), names Windows 10 and 11, and declares the DPI awareness
        # that Qt 6 sets itself (PerMonitorV2, true/pm before Windows 10 1607).
        # The installer's, which makensis writes: the execution level that
        # NSIS.template.in asks for.
        manifest(program, "asInvoker", "PerMonitorV2", "true/pm")
        manifest(setup, setup_execution_level((ROOT / "packaging/NSIS.template.in").read_text()))

        # The installer, and the uninstaller that it writes at install time:
        # 64-bit programs (a 32-bit one would not start under a Wine without
        # its 32-bit half, and says nothing about it) with the program's
        # flags. Debian 12's NSIS builds its stubs without relocations,
        # whatever DYNAMIC_BASE says: Windows then loads them at their
        # preferred address, which only other stubs can mend, so that one
        # rule of the program's is said, not enforced.
        uninstaller = uninstaller_of(out / INSTALLER_SCRIPT, scratch)
        for what, path in (("the installer", setup), ("the uninstaller", uninstaller)):
            headers = pe_headers(path)
            faults = flag_faults(what, headers, relocations=False)
            if faults:
                raise Failure("; ".join(faults))
            if headers.relocations_stripped:
                say(f"note: {what} has no relocations (NSIS's stub), so ASLR cannot move it")

        # The Windows Installer package, made from the ZIP's folder: the same files.
        try:
            say(check_msi.check(msi, unpacked, version, epoch))
        except check_msi.MsiError as error:
            raise Failure(f"{msi.name} is not as it should be: {error}") from error
        guide = out / "Guia-administradores.txt"
        if guide.read_bytes() != (unpacked / "Guia-administradores.txt").read_bytes():
            raise Failure("Guia-administradores.txt beside the .msi is not the ZIP's")
    say(f"checked: one folder of {len(modules)} modules, every import found, stripped, ASLR and DEP; "
        f"{hardened} built with the stack protector; the installer, its uninstaller and the .msi")
    say(f"{out} is fine")


def build_epoch():
    """The time that every built file carries (SOURCE_DATE_EPOCH), by the
    build's own rule (common.bash's use_reproducible_build): the caller's, or
    the last commit's."""
    result = subprocess.run(["bash", "-c", 'source "$1" && use_reproducible_build && '
                             'echo "$SOURCE_DATE_EPOCH"', "bash", str(ROOT / "script/lib/common.bash")],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"no time stamp of the build: {result.stderr.strip()}")
    return int(result.stdout)


def main(argv):
    parser = argparse.ArgumentParser(prog="script/check windows", description=__doc__.split("\n\n")[0])
    parser.add_argument("out", nargs="?", type=Path)
    parser.add_argument("--build", type=Path, default=ROOT / "build/windows-cross")
    arguments = parser.parse_args(argv)
    build = arguments.build.resolve()
    check((arguments.out or build / "package").resolve(), build)
    return 0

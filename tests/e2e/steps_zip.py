"""The ZIP, unpacked into a folder named "Año 2026 – Ñandú": started in its
own folder, as Explorer starts it, the program shows its window, is filled
in, writes Sopa_de_Letras.docx into the user's Documents on "Generar"
(checked with check-puzzle-document of the Linux build), shows its success
message, which is dismissed, has the document opened by the program
registered for .docx, with its exact path, and ends on "Salir"; on that start
it loads every DLL of its folder, each as shipped, none of Wine's own (Wine
has a zlib1.dll); started in another folder, it writes the document there."""

import re

from harness import Failure, run, say
from names import DOCUMENT, PROGRAM
from program import Program


# What Wine's loaddll channel says of each module that a process loads, with
# the process's id first (its pid channel).
LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"((?:[^"\\]|\\.)*)" '
                    r'at [0-9A-Fa-f]+: (native|builtin)$', re.MULTILINE)


def check_shipped_dlls(log_text, folder):
    """In the program's own process, every DLL of `folder` (the Qt plugins
    too) was loaded, and each as the shipped file, never as Wine's own module
    of that name. Wine's services, started beside the first program of a
    prefix, write into the same output and load Wine's own."""
    shipped = {path.name.lower() for path in folder.rglob("*") if path.suffix.lower() == ".dll"}
    loads = [(pid, path.replace("\\\\", "\\").rsplit("\\", 1)[-1].lower(), kind)
             for pid, path, kind in LOADED.findall(log_text)]
    programs = {pid for pid, name, _ in loads if name == PROGRAM.lower()}
    if not programs:
        raise Failure(f"Wine's loaddll output names no start of {PROGRAM}")
    kinds = {}
    for pid, name, kind in loads:
        if pid in programs and name in shipped:
            kinds.setdefault(name, set()).add(kind)
    wines = sorted(name for name, kind in kinds.items() if "builtin" in kind)
    if wines:
        raise Failure(f"the program loaded Wine's own {', '.join(wines)}, not the shipped one")
    missing = sorted(shipped - kinds.keys())
    if missing:
        raise Failure(f"the program never loaded the shipped {', '.join(missing)}")


def run_steps(context):
    unpacked = context.user / "Downloads" / "Año 2026 – Ñandú"
    unpacked.mkdir(parents=True)
    result = run(["unzip", "-q", str(context.zip_file), "-d", str(unpacked)], 120)
    if result.returncode != 0:
        raise Failure(f"{context.zip_file} does not unzip: {result.stderr.decode(errors='replace')}")
    (folder,) = [p for p in unpacked.iterdir() if p.is_dir()]
    context.zip_folder = folder
    program = Program(context)
    say(f"ZIP: starting {folder.name}\\{PROGRAM} in its own folder, as Explorer does")
    context.wine.debug = ",+pid,+loaddll"
    try:
        program.generate_from(context.user / "Documents", PROGRAM, cwd=folder)
    finally:
        context.wine.debug = ""
    check_shipped_dlls(context.wine.last_log.read_text(errors="replace"), folder)
    if (folder / DOCUMENT).exists():
        raise Failure("started in its own folder, the program also wrote there")
    say("ZIP: the window came, the document went to Documents and passed the checks, "
        "the message was dismissed, the document was opened; every DLL of the folder, "
        "the plugins too, was loaded as shipped")
    elsewhere = context.user / "Clase de 3º"
    elsewhere.mkdir(parents=True)
    say("ZIP: starting it in another folder, as a console does")
    program.generate_from(elsewhere, context.wine.windows_path(folder / PROGRAM), cwd=elsewhere)
    say("ZIP: started in another folder, it saved there")

"""The ZIP, unpacked into a folder with accents in its name: started in its
own folder, as Explorer starts it, it saves into Documents; started in
another folder, it saves there."""

from harness import Failure, run, say
from names import DOCUMENT, PROGRAM
from program import Program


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
    program.generate_from(context.user / "Documents", PROGRAM, cwd=folder)
    if (folder / DOCUMENT).exists():
        raise Failure("started in its own folder, the program also wrote there")
    say("ZIP: the window came, the document went to Documents and passed the checks, "
        "the message was dismissed, the document was opened")
    elsewhere = context.user / "Clase de 3º"
    elsewhere.mkdir(parents=True)
    say("ZIP: starting it in another folder, as a console does")
    program.generate_from(elsewhere, context.wine.windows_path(folder / PROGRAM), cwd=elsewhere)
    say("ZIP: started in another folder, it saved there")

"""The run's fresh Wine prefix, with folders of its own and a stand-in
program that opens .docx documents."""

from harness import Failure, run
from names import OPENED


def prepare_prefix(context):
    """A fresh prefix whose Documents and Downloads are folders of their
    own (Wine links them to the home folder), and in which the program that
    opens .docx documents, as Word would, writes the path it was given to
    C:\\opened.txt (in UTF-16, cmd's /u). Sets the context's user folder."""
    wine = context.wine
    result = run(wine.command("wineboot", "-i"), 180, env=wine.environment())
    (wine.logs / "wineboot.log").write_bytes(result.stdout + result.stderr)
    if result.returncode != 0:
        raise Failure(f"wineboot could not make the prefix {wine.prefix}")
    users = [p for p in (wine.prefix / "drive_c" / "users").iterdir() if p.name != "Public"]
    if len(users) != 1:
        raise Failure(f"the prefix has not one user folder: {users}")
    context.user = users[0]
    use_own_folders(context.user)
    wine.reg("add", r"HKCR\.docx", "/ve", "/d", "SopaTest.Document")
    wine.reg("add", r"HKCR\SopaTest.Document\shell\open\command", "/ve", "/d",
             rf"C:\windows\system32\cmd.exe /u /c echo %1>>C:\{OPENED}")


def use_own_folders(user):
    """Real Desktop, Documents and Downloads folders for `user`: Wine links
    them to the Unix home, and makes none for a user new to the prefix, whose
    shortcuts then do not start (the shell resolves them from the Desktop)."""
    for name in ("Desktop", "Documents", "Downloads"):
        folder = user / name
        if folder.is_symlink():
            folder.unlink()
        folder.mkdir(exist_ok=True)

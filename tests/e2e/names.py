"""The names the run looks for, each written once (those of the program's
window in script/lib/window.py)."""

from screen import title_pattern
from window import DOCUMENT, TITLE, TITLE_PATTERN, VERSION  # noqa: F401 (the run's names)

SETUP_TITLE = f"Instalación del {TITLE}"
SETUP_TITLE_PATTERN = title_pattern(SETUP_TITLE)
UNINSTALL_TITLE = f"Desinstalación del {TITLE}"
# The uninstaller's window adds its page's caption, a space, to its title.
UNINSTALL_TITLE_PATTERN = title_pattern(UNINSTALL_TITLE + " ")
# Every window of the program and of the installer, message boxes included.
ANY_WINDOW_PATTERN = "Sopa de Letras"
PROGRAM = "sopa-de-letras.exe"
UNINSTALLER = "Desinstalar.exe"
INSTALL_FOLDER = "Sopa de Letras"
SHORTCUT = f"{TITLE}.lnk"
# The teacher's guide and its shortcut beside the program's; IT's guide.
GUIDE = "Guia.txt"
GUIDE_SHORTCUT = f"Guía del {TITLE}.lnk"
IT_GUIDE = "Guia-administradores.txt"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\sopa-de-letras"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
# The file that the stand-in .docx opener writes the path it was given to.
OPENED = "opened.txt"

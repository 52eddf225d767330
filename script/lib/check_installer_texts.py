"""The check that the installer speaks the one Spanish of the project's texts
(script/check windows).

The installer's script as CPack wrote it (project.nsi), preprocessed by
makensis (-PPO): every Spanish language string that the installer holds,
Modern UI's stock ones included, must be free of what only Spain says or what
addresses the user otherwise ("ordenador", "Presione", "Ud.", "directorio");
and each of NSIS's built-in Spanish strings (Spanish.nlf) that says one of
them must be replaced in the script (packaging/installer-texts-es.nsh)."""

import re
import subprocess
from pathlib import Path

REFUSED = re.compile(r"ordenador|\bUd\b|presione|directorio", re.IGNORECASE)
SPANISH = ("1034", "${LANG_SPANISH}", "${LANG_Spanish}")


class TextsError(Exception):
    """A string that is not in the project's register, or no script to read."""


def spanish_strings(preprocessed):
    """The Spanish LangStrings of a preprocessed script, name to text. A
    string's text ends with its closing quote, on a later line where the
    preprocessor wrote a line break ($\\r$\\n) as one."""
    strings = {}
    lines = iter(preprocessed.splitlines())
    for line in lines:
        match = re.match(r'LangString "?([^" ]+)"? "?(\S+?)"? "(.*)$', line)
        if not match:
            continue
        text = match[3]
        while not text.endswith('"'):
            text += "\n" + next(lines, '"')
        if match[2] in SPANISH:
            strings[match[1]] = text[:-1]
    return strings


def faults(strings, stock):
    """What `strings` says that is refused, and each of NSIS's own Spanish
    strings (the text of Spanish.nlf, `stock`) that is refused and not
    replaced in `strings`."""
    found = [f"{name}: {text}" for name, text in strings.items() if REFUSED.search(text)]
    stock_lines = stock.splitlines()
    for heading, text in zip(stock_lines, stock_lines[1:]):
        if heading.startswith("# ^") and REFUSED.search(text) and heading[2:] not in strings:
            found.append(f"{heading[2:]} is NSIS's own: {text}")
    return found


def check(script):
    """The number of Spanish strings of the installer's script `script`
    (project.nsi); raises TextsError with each fault."""
    script = Path(script)
    result = subprocess.run(["makensis", "-PPO", script.name], cwd=script.parent,
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise TextsError(f"makensis -PPO failed: {result.stderr.strip()}")
    strings = spanish_strings(result.stdout)
    nsis = Path(subprocess.run(["makensis", "-HDRINFO"], capture_output=True, text=True,
                               check=False).stdout.split("NSISDIR=")[1].split(",")[0].split()[0])
    stock = (nsis / "Contrib" / "Language files" / "Spanish.nlf").read_text(encoding="utf-8-sig")
    found = faults(strings, stock)
    if found:
        raise TextsError("; ".join(found))
    return len(strings)

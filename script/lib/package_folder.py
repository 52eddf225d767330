#!/usr/bin/python3
"""Whether script/package windows may replace what a folder holds: only when
the folder is missing, empty, or a package folder that it made before, whose
every entry is one of its downloads (of any version), their checksums or
CPack's staging folder. It never empties a folder of anything else.

    script/lib/package_folder.py DIR

exits 1 with the reason when DIR is refused.
"""

import re
import sys
from pathlib import Path

MADE = re.compile(r"sopa-de-letras-[0-9.]+-win64(\.zip|-setup\.exe|\.msi|-signatures\.tar)"
                  r"|Guia-administradores\.txt|SHA256SUMS")
STAGING = "_CPack_Packages"


def refusal(folder):
    """Why `folder` may not be replaced, or None when it may."""
    folder = Path(folder)
    if folder.is_symlink() or (folder.exists() and not folder.is_dir()):
        return f"{folder} is not a folder"
    if not folder.exists():
        return None
    foreign = sorted(entry.name for entry in folder.iterdir()
                     if entry.is_symlink()
                     or not (entry.is_file() and MADE.fullmatch(entry.name)
                             or entry.is_dir() and entry.name == STAGING))
    if foreign:
        return (f"{folder} holds what script/package windows did not make "
                f"({', '.join(foreign[:5])}{', ...' if len(foreign) > 5 else ''}), so it is not replaced")
    return None


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    reason = refusal(argv[0])
    if reason:
        print(f"package windows: {reason}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

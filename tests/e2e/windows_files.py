"""What the run reads of the files that the Windows programs leave."""

import hashlib
import struct
from pathlib import Path


def read_shortcut(path):
    """The target, working folder and icon of the Windows shortcut `path`
    (Microsoft's Shell Link format, [MS-SHLLINK])."""
    data = Path(path).read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # a target ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & 0x2:  # link info, with the target's local path
        base = struct.unpack_from("<I", data, at + 16)[0]
        target = data[at + base:data.index(b"\0", at + base)].decode("cp1252")
        at += struct.unpack_from("<I", data, at)[0]
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "working"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            size = count * 2 if unicode else count
            text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "cp1252")
            strings[name] = text.rstrip("\0")
            at += 2 + size
    return {"target": target, "working": strings.get("working", ""),
            "icon": strings.get("icon", ""), "arguments": strings.get("arguments", "")}


def digest_of(folder):
    """Each file under `folder` by its relative path, with its SHA-256."""
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def sizes_of(folder):
    """Each file under `folder` by its relative path, with its size."""
    return {str(p.relative_to(folder)): p.stat().st_size
            for p in sorted(folder.rglob("*")) if p.is_file()}

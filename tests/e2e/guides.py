"""The guides as the downloads ship them: the teacher's, opened from its
Start-menu entry as a teacher opens it, and IT's, whose registry key, codes
and exit codes must be those that the installers were seen to write and
return."""

import shutil
import time

from harness import Failure, say, wait_for
from names import GUIDE, IT_GUIDE

# Wine's Notepad, which Wine registers for .txt files, as Windows does.
NOTEPAD_PATTERN = f"^{GUIDE.replace('.', '[.]')} - "


def read_guide(folder, name=IT_GUIDE):
    """A guide of the program's folder `folder`, as Notepad reads it: UTF-8
    with its byte-order mark, CRLF lines."""
    data = (folder / name).read_bytes()
    if not data.startswith(b"\xef\xbb\xbf") or b"\n" in data.replace(b"\r\n", b""):
        raise Failure(f"{folder / name} is not UTF-8 with a byte-order mark and CRLF lines")
    return data.decode("utf-8-sig").replace("\r\n", "\n")


def expect_named(folder, facts):
    """IT's guide in `folder` names each of `facts` ({what: text})."""
    text = " ".join(read_guide(folder).split())
    missing = {what: fact for what, fact in facts.items() if fact not in text}
    if missing:
        raise Failure(f"{IT_GUIDE} does not name what the installers did: {missing}")


def command_lines(folder, program):
    """The command lines of IT's guide in `folder` that run `program`, as
    written: the guide indents each by two spaces."""
    lines = [line.strip() for line in read_guide(folder).splitlines()
             if line.startswith(f"  {program} ")]
    if not lines:
        raise Failure(f"{IT_GUIDE} gives no command line of {program}")
    return lines


def open_from_start_menu(context, shortcut):
    """Opens the teacher's guide from its Start-menu shortcut, as a teacher
    does, keeps a picture of it when pictures were asked for, and closes it.
    Wine's start opens no shortcut whose name holds a letter outside ASCII
    (the í of "Guía"), which Windows' Start menu does: the run opens a copy
    of the same shortcut under a plain name."""
    wine, screen = context.wine, context.screen
    plain = shortcut.with_name("guide-e2e.lnk")
    shutil.copyfile(shortcut, plain)
    wine.start("start", wine.windows_path(plain))
    window = wait_for(f"the guide {GUIDE} opened from {shortcut.name}",
                      lambda: screen.windows(NOTEPAD_PATTERN), lambda seen: len(seen) == 1, 60)[0]
    time.sleep(1.5)
    if screen.pictures:
        screen.activate(window)
        screen.picture(screen.pictures / "guide-from-start-menu.png")
    wine.run("taskkill", "/IM", "notepad.exe", timeout=60)
    wait_for("the guide's window to close", lambda: screen.windows(NOTEPAD_PATTERN),
             lambda seen: not seen, 30)
    wine.wait_until_idle("closing the guide")
    plain.unlink()
    say(f"guide: {shortcut.name} opened {GUIDE} in Notepad")

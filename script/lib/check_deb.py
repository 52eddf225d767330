"""The check of a Debian package that script/package deb built, run by
script/check deb: on its own Debian release, its metadata, files and
dependencies, Debian's checkers; unpacked into a scratch root, the program
started offscreen and under a virtual X display, where its window must show
the program's icon; the committed raster icons as renders of the current SVG.
Last the package is installed on a brand-new root of its release
(script/lib/install-deb), where the installed program makes a document
through its window, which the project's document checker then reads.

A package of the other release (Debian 12's on Debian 13, or the other way)
is checked in a brand-new root of its own release (script/lib/debian-root),
with that release's lintian and AppStream; the program of a package of
another architecture (arm64) runs in a brand-new root of its release and
architecture, under qemu-user-static, while what the package holds is judged
by its release's tools natively (places)."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import document_check
from harness import Failure, say, wait_for
from screen import Display
from settings import LIB, ROOT, host_release, read_project, sample_request

RELEASES = {"12": "bookworm", "13": "trixie"}
WINDOW_ICON_SIDES = (16, 24, 32, 48, 64)
# The libraries the program must link, by their packages' names; Debian 13
# renamed some for 64-bit time (libqt6core6t64).
LINKED = ("libqt6widgets6", "libqt6gui6", "libqt6core6")
# What Qt loads at run time: the platform plugins and its Spanish texts.
LOADED_AT_RUN_TIME = ("qt6-qpa-plugins", "qt6-translations-l10n")


def output(command, what=None, **options):
    """The output of `command`; fails with what it said when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, errors="replace", **options)
    if result.returncode != 0:
        raise Failure(f"{what or command[0]} failed: {(result.stdout + result.stderr).strip()}")
    return result.stdout


def field(deb, name):
    return output(["dpkg-deb", "--field", str(deb), name]).strip()


def release_of(version):
    """The Debian release whose package `version` is (~deb12, ~deb13)."""
    match = re.search(r"~deb(\d+)$", version)
    if not match or match[1] not in RELEASES:
        raise Failure(f"version '{version}' names neither Debian 12 (~deb12) nor 13 (~deb13)")
    return RELEASES[match[1]]


def expected_files(app_id, codename):
    files = ["./usr/bin/sopa-de-letras",
             f"./usr/share/applications/{app_id}.desktop",
             "./usr/share/doc/sopa-de-letras/changelog.gz",
             "./usr/share/doc/sopa-de-letras/copyright",
             "./usr/share/doc/sopa-de-letras/guia.txt",
             "./usr/share/icons/hicolor/256x256/apps/sopa-de-letras.png",
             "./usr/share/icons/hicolor/scalable/apps/sopa-de-letras.svg",
             "./usr/share/man/man1/sopa-de-letras.1.gz",
             f"./usr/share/metainfo/{app_id}.metainfo.xml"]
    if codename != "bookworm":  # Debian 13's lintian override (packaging/lintian-overrides)
        files.append("./usr/share/lintian/overrides/sopa-de-letras")
    return sorted(files)


def depended_packages(depends):
    """The package names of a Depends field, alternatives included."""
    names = set()
    for alternative in re.split(r"[,|]", depends):
        name = re.sub(r"\(.*", "", alternative).strip()
        if name:
            names.add(name)
    return names


def library_path(ldd, library):
    """Where ldd's output `ldd` finds the NEEDED `library`, or None: from its
    "library => path (address)" line, or for the dynamic loader, which an
    arm64 program names among its libraries, from its "path (address)" line."""
    for line in ldd.splitlines():
        words = line.split()
        if words[:2] == [library, "=>"] and len(words) > 2 and words[2] != "not":
            return words[2]
        if len(words) == 2 and words[0].startswith("/") and words[0].endswith(f"/{library}"):
            return words[0]
    return None


def needed_packages(program):
    """The packages that provide each library the program links directly, and
    the two that Qt loads at run time."""
    needed = list(LOADED_AT_RUN_TIME)
    ldd = output(["ldd", str(program)])
    for library in re.findall(r"\(NEEDED\).*\[(.*)\]", output(["readelf", "--dynamic", str(program)])):
        path = library_path(ldd, library)
        if path is None:
            raise Failure(f"{library} is not found")
        for candidate in (os.path.realpath(path), path, "/usr" + path):
            owner = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
            if owner.returncode == 0:
                needed.append(owner.stdout.split(":")[0])
                break
        else:
            raise Failure(f"no package owns {path}")
    for package in LINKED:
        if not any(re.fullmatch(f"{re.escape(package)}(t64)?", name) for name in needed):
            raise Failure(f"the program does not link {package}")
    if not any(re.match(r"libzip\d", name) for name in needed):
        raise Failure("the program does not link libzip")
    return needed


def desktop_entry(path):
    return dict(line.split("=", 1) for line in path.read_text().splitlines()
                if "=" in line and not line.startswith("#"))


def window_icons(xprop_text):
    """The images of an _NET_WM_ICON as xprop prints it (32c): a list of
    ((width, height), ARGB pixels)."""
    if "=" not in xprop_text:
        raise Failure("no _NET_WM_ICON on the window")
    values = [int(v) for v in xprop_text.split("=", 1)[1].replace(",", " ").split()]
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons.append(((width, height), values[2:2 + width * height]))
        values = values[2 + width * height:]
    return icons


def icon_faults(icons, renders):
    """What keeps the window's icons from being the compiled-in renders
    (side -> raw RGBA bytes), each size once; empty when they are."""
    sizes = sorted(size for size, _ in icons)
    wanted = [(side, side) for side in sorted(renders)]
    if sizes != wanted:
        return [f"the window icon holds the sizes {sizes}, not {wanted}"]
    faults = []
    for (side, _), pixels in icons:
        rgba = renders[side]
        if len(pixels) != side * side or len(rgba) != 4 * side * side:
            faults.append(f"the window icon's or the render's {side} px image is cut short")
            continue
        # Compared premultiplied: Qt premultiplies internally, which loses the
        # colour of nearly transparent pixels but not what they look like.
        different = 0
        for i, argb in enumerate(pixels):
            r, g, b, a = rgba[4 * i:4 * i + 4]
            shown = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
            shown_alpha = argb >> 24
            if abs(shown_alpha - a) > 1 or any(abs(x * shown_alpha - y * a) > 2 * 255
                                               for x, y in zip(shown, (r, g, b))):
                different += 1
        if different:
            faults.append(f"{different} of the window icon's {side} px pixels differ from "
                          f"sopa-de-letras-{side}.rgba")
    return faults


def process_state(pid):
    """The state letter and the CPU time used (ticks) of process `pid`."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return fields[0], int(fields[11]) + int(fields[12])


def check_settles(command, folder, log, seconds=30):
    """The program started offscreen (`command`) reaches its event loop and
    waits there: asleep, its CPU time no longer growing."""
    with open(log, "wb") as out:
        child = subprocess.Popen(command, cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL,
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    looks = []

    def look():
        if child.poll() is not None:
            raise Failure(f"the program ended with {child.returncode}: "
                          f"{Path(log).read_text(errors='replace').strip()}")
        looks.append(process_state(child.pid))
        return looks[-1]

    try:
        wait_for("the program to wait in its event loop", look,
                 lambda seen: len(looks) >= 2 and seen[0] == "S" and looks[-2] == seen, seconds)
    finally:
        child.terminate()
        child.wait(timeout=30)


def read_window_icon(program, folder, title, scratch):
    """The _NET_WM_ICON of the program's window under a virtual X display,
    as xprop prints it, read once the window has one."""
    display = Display(scratch)
    environment = dict(os.environ, **display.start(), QT_QPA_PLATFORM="xcb")
    environment.pop("WAYLAND_DISPLAY", None)
    child = None
    try:
        child = subprocess.Popen([str(program)], cwd=folder, env=environment,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)

        def look():
            if child.poll() is not None:
                raise Failure(f"the program ended with {child.returncode} before its window showed")
            result = subprocess.run(["xprop", "-len", "1048576", "-name", title, "-notype", "32c",
                                     "_NET_WM_ICON"], capture_output=True, text=True, env=environment)
            return result.stdout if result.returncode == 0 else "no window yet"

        return wait_for("the window's icon", look, lambda seen: re.search(r"= \d", seen), 30)
    finally:
        if child:
            child.terminate()
            child.wait(timeout=30)
        display.stop()


def unpacked(deb, scratch):
    """The scratch folder's root into which `deb` is unpacked, once."""
    root = scratch / "root"
    if not root.is_dir():
        output(["dpkg-deb", "--extract", str(deb), str(root)])
    return root


def check_contents(deb, scratch):
    """What `deb` holds, judged by the tools of its own release, which this
    host runs (of any architecture: they read a package, they run none of
    it); the program is left unpacked in `scratch`/root."""
    host = host_release()
    codename = host["host_codename"]
    version_number, title = read_project()
    architecture = field(deb, "Architecture")

    # The raster icons: Debian 12's ImageMagick renders SVG with librsvg;
    # Debian 13's ImageMagick 7 has only its own renderer, which leaves most
    # of the icon out, so the check of the sources is Debian 12's alone, and
    # made once, with the amd64 package.
    if codename == "bookworm" and architecture == "amd64":
        output([str(ROOT / "packaging/render-icons"), "--check"],
               "packaging/render-icons --check (the raster icons are not renders of the SVG)")
    else:
        say("the raster icons are checked with Debian 12's amd64 package, whose ImageMagick renders the SVG")

    # Metadata: the version names the release, and so does the file name.
    if field(deb, "Package") != "sopa-de-letras":
        raise Failure(f"package name is '{field(deb, 'Package')}'")
    version = f"{version_number}~deb{host['host_version']}"
    if field(deb, "Version") != version:
        raise Failure(f"version is '{field(deb, 'Version')}', this release's is '{version}'")
    if deb.name != f"sopa-de-letras_{version}_{architecture}.deb":
        raise Failure(f"the file name {deb.name} does not name the version {version}")

    # Files: exactly these, and the program stripped.
    app_id = (ROOT / "packaging/app-id").read_text().splitlines()[0]
    listing = subprocess.run(f"dpkg-deb --fsys-tarfile '{deb}' | tar -t", shell=True,
                             capture_output=True, text=True, check=True).stdout
    actual = sorted(line for line in listing.splitlines() if not line.endswith("/"))
    expected = expected_files(app_id, codename)
    if actual != expected:
        raise Failure(f"unexpected files: {sorted(set(actual) - set(expected))} in the package, "
                      f"{sorted(set(expected) - set(actual))} missing")
    root = unpacked(deb, scratch)
    program = root / "usr/bin/sopa-de-letras"
    if not os.access(program, os.X_OK):
        raise Failure("the program is not executable")
    if ", stripped" not in output(["file", "--brief", str(program)]):
        raise Failure("the program is not stripped")

    # Hardened as Debian's own packages are (hardening-check, from devscripts):
    # PIE, the stack protector, full RELRO and BIND_NOW. Three of its checks
    # cannot judge a program built here. _FORTIFY_SOURCE shows only where a
    # call's buffer size is known when compiling, and the program makes no such
    # call: it then finds memcpy and memset unchecked whether the flag was given
    # or not (its manual calls that a false alarm). Control-flow protection
    # (Debian 13 compiles with it) is marked on a program only where every
    # object linked is, and glibc's start files (Scrt1.o, crti.o) are not, on
    # either release: Debian's own /usr/bin/ls fails that check too. Debian 13's
    # also asks for branch protection, which is ARM's: judged on arm64 alone.
    if shutil.which("hardening-check") is None:
        raise Failure("hardening-check is not installed (script/bootstrap installs devscripts)")
    not_judged = ["--nofortify", "--nocfprotection"]
    if codename != "bookworm" and architecture != "arm64":
        not_judged.append("--nobranchprotection")
    hardening = subprocess.run(["hardening-check", *not_judged, str(program)], capture_output=True,
                               text=True)
    if hardening.returncode != 0:
        raise Failure(f"the program is not hardened as Debian's packages are:\n{hardening.stdout}")
    say(f"hardening-check: {hardening.stdout.partition(':')[2].strip()}")

    # The desktop entry: valid, in Spanish, and naming the unpacked program and icon.
    entry_path = root / f"usr/share/applications/{app_id}.desktop"
    report = subprocess.run(["desktop-file-validate", str(entry_path)], capture_output=True, text=True)
    if report.returncode != 0 or report.stdout + report.stderr:
        raise Failure(f"desktop entry: {(report.stdout + report.stderr).strip()}")
    entry = desktop_entry(entry_path)
    if entry.get("Name") != title:
        raise Failure(f"desktop entry Name is '{entry.get('Name')}'")
    if not re.search(r"(^|;)(Office|Education);", entry.get("Categories", "")):
        raise Failure(f"desktop entry Categories is '{entry.get('Categories')}'")
    if not os.access(root / "usr/bin" / entry.get("Exec", ""), os.X_OK) or not entry.get("Exec"):
        raise Failure(f"desktop entry Exec '{entry.get('Exec')}' is not the program")
    if not (root / f"usr/share/icons/hicolor/scalable/apps/{entry.get('Icon')}.svg").is_file():
        raise Failure(f"desktop entry Icon '{entry.get('Icon')}' is not the installed icon")

    # What a distribution asks of a package: lintian (Debian's policy) without
    # an error or a warning, even among the pedantic tags, whose informational
    # ones it prints; AppStream data that software centres accept, naming the entry.
    if shutil.which("lintian") is None:
        raise Failure("lintian is not installed (script/bootstrap installs it)")
    # lintian warns that it runs as root, on its error output.
    lintian = subprocess.run(["lintian", "--info", "--pedantic", "--fail-on", "error,warning,pedantic",
                              str(deb)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if lintian.returncode != 0:
        raise Failure(f"lintian finds fault with {deb}:\n{lintian.stdout}")
    if lintian.stdout.strip():
        say(f"lintian's notes: {lintian.stdout.strip()}")
    metainfo_path = root / f"usr/share/metainfo/{app_id}.metainfo.xml"
    # Since Debian 13's appstreamcli (1.0), a missing homepage is a warning; the
    # program has none, so that warning alone is taken as a note there. Debian
    # 12's knows no such tag and refuses to override it.
    overrides = [] if codename == "bookworm" else ["--override=url-homepage-missing=info"]
    output(["appstreamcli", "validate", "--no-net", "--pedantic", *overrides, str(metainfo_path)],
           "appstreamcli's validation of the AppStream data")
    metainfo = metainfo_path.read_text()
    if f'<launchable type="desktop-id">{app_id}.desktop</launchable>' not in metainfo:
        raise Failure(f"the AppStream data does not name the desktop entry {app_id}.desktop")
    if not re.search(f'<release version="{re.escape(version_number)}" date="[0-9-]*"', metainfo):
        raise Failure(f"the AppStream data has no release entry of version {version_number}")
    if f"<name>{entry['Name']}</name>" not in metainfo:
        raise Failure("the AppStream data and the desktop entry give different names")
    # appstreamcli only notes these as missing: software centres want them.
    for element in ('<content_rating type="oars-1.1"', "<project_license>MIT</project_license>",
                    "<summary>", "<description>"):
        if element not in metainfo:
            raise Failure(f"the AppStream data lacks {element}")
    # The manual page renders without a complaint from groff ...
    manual = root / "usr/share/man/man1/sopa-de-letras.1.gz"
    man = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(manual)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
    if man.returncode != 0 or man.stderr:
        raise Failure(f"the manual page: {man.stderr.strip() or 'does not render'}")
    # ... and points to the teacher's guide, which the package holds.
    if "/usr/share/doc/sopa-de-letras/guia.txt" not in gzip.decompress(manual.read_bytes()).decode():
        raise Failure("the manual page does not point to /usr/share/doc/sopa-de-letras/guia.txt")
    say(f"what {deb.name} holds is fine on {host['host_name']}")


def check_runs(deb, scratch):
    """`deb`'s program, unpacked, run on a host of the package's release and
    architecture, on which what the package depends on is installed."""
    host = host_release()
    title = read_project()[1]
    program = unpacked(deb, scratch) / "usr/bin/sopa-de-letras"

    # Dependencies: every package that provides a library the program links
    # directly, and what Qt loads at run time. Each must be installed here for
    # the runs below.
    depends = field(deb, "Depends")
    depended = depended_packages(depends)
    for package in needed_packages(program):
        if package not in depended:
            raise Failure(f"Depends lacks {package}: {depends}")
    for package in sorted(depended):
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                                text=True).stdout
        if "install ok installed" not in status:
            raise Failure(f"dependency {package} is not installed")

    # The unpacked program starts offscreen and waits in its event loop. It
    # runs in a scratch folder, where anything it might write stays.
    run = scratch / "run"
    run.mkdir()
    check_settles([str(program)], run, scratch / "offscreen.log")
    say("the unpacked program started offscreen and waits in its event loop")

    # The window's icon, read back from the X server: Qt publishes it as
    # _NET_WM_ICON (width, height, then ARGB pixels), which must hold the
    # compiled-in renders packaging/sopa-de-letras-N.rgba, each size once.
    icons = window_icons(read_window_icon(program, run, title, scratch))
    renders = {side: (ROOT / f"packaging/sopa-de-letras-{side}.rgba").read_bytes()
               for side in WINDOW_ICON_SIDES}
    faults = icon_faults(icons, renders)
    if faults:
        raise Failure("the window does not show the program's icon: " + "; ".join(faults))
    say("the window shows the program's icon")
    say(f"{deb} is fine on {host['host_name']}")


def debian_root(suite, architecture, *arguments):
    return [str(LIB / "debian-root"), "--suite", suite, "--arch", architecture, *arguments]


def picture_name(architecture, release):
    """The name of the installed window's picture: arm64-window-trixie.png."""
    return f"{architecture}-window-{release}.png"


def check_installed(deb, release, scratch, checker, pictures=None):
    """Installs `deb` on a brand-new root of `release` and of its architecture
    (script/lib/install-deb), where the installed program makes a document
    through its window; that document must be the puzzle the sample request
    asked for. With `pictures`, a picture of the filled-in window is kept
    there (picture_name)."""
    made = scratch / "installed"
    made.mkdir()
    architecture = field(deb, "Architecture")
    shown = ["/output/window.png"] if pictures else []
    status = subprocess.run(debian_root(release, architecture,
                                        "--bind-ro", f"{deb.parent}:/packages",
                                        "--bind", f"{made}:/output", "--",
                                        "script/lib/install-deb", f"/packages/{deb.name}",
                                        "/output", *shown)).returncode
    if status != 0:
        raise Failure(f"{deb} fails on a brand-new {release} {architecture}")
    document = made / "Sopa_de_Letras.docx"
    if not document.is_file():
        raise Failure(f"the installed program made no document in {made}")
    document_check.check(checker, document, sample_request())
    say(f"the document of the program installed on a brand-new {release} {architecture} "
        "is the puzzle asked for")
    if pictures:
        picture = Path(pictures) / picture_name(architecture, release)
        shutil.copyfile(made / "window.png", picture)
        say(f"the installed program's window: {picture}")


PARTS = ("contents", "runs")


def places(release, architecture, host, parts=PARTS):
    """Where each of `parts` of the check of a package of `release` and
    `architecture` runs, in order, as [((release, architecture), parts)], the
    host being (release, architecture) too. What the package holds is judged
    by its release's tools on the host's own architecture (in an arm64 root,
    lintian would run under emulation, many times slower), and its program
    runs on its release and architecture; a place that is not the host is a
    brand-new root."""
    found = {}
    for part in parts:
        place = (release, architecture if part == "runs" else host[1])
        found.setdefault(place, []).append(part)
    return list(found.items())


def check_in_root(deb, release, architecture, parts):
    """The check's `parts` of `deb` in a brand-new root of `release` and
    `architecture`, where what the package depends on is installed first
    when its program runs there."""
    satisfy = ('apt-get satisfy -y -q --no-install-recommends "$(dpkg-deb --field "/packages/$1" Depends)" '
               '>&2 && ' if "runs" in parts else "")
    status = subprocess.run(debian_root(
        release, architecture, "--prepared", "check", "--bind-ro", f"{deb.parent}:/packages",
        "--", "bash", "-c",
        f'script/bootstrap check >&2 && {satisfy}script/check deb --no-install-check --only "$2" "/packages/$1"',
        "sh", deb.name, ",".join(parts))).returncode
    if status != 0:
        raise Failure(f"{deb} fails on {release} {architecture} ({', '.join(parts)})")


def check(deb, install_check=True, checker=None, pictures=None, parts=PARTS):
    """The check's `parts` of `deb` (all by default), each here or in a
    brand-new root (places), and then, with `install_check`, its install;
    `checker` is the document checker's path, `pictures` a folder for the
    installed window's picture."""
    deb = Path(deb).resolve()
    if not deb.is_file():
        raise Failure(f"{deb} is not a file")
    say(f"checking {deb}")
    release = release_of(field(deb, "Version"))
    architecture = field(deb, "Architecture")
    host = (host_release()["host_codename"], output(["dpkg", "--print-architecture"]).strip())
    with tempfile.TemporaryDirectory(prefix="check-deb-") as folder:
        scratch = Path(folder)
        for place, place_parts in places(release, architecture, host, parts):
            if place != host:
                check_in_root(deb, *place, place_parts)
                continue
            if "contents" in place_parts:
                check_contents(deb, scratch)
            if "runs" in place_parts:
                check_runs(deb, scratch)
        if install_check:
            check_installed(deb, release, scratch, checker or document_check.build_checker(),
                            pictures)
            say(f"{deb} is fine")


def main(argv):
    """script/check deb [--no-install-check] [--only PART,...] [--pictures DIR]
    [DEB...]: each DEB, or the one in build/package/; --only checks those of
    PARTS alone (what the package holds, its program run), --pictures keeps a
    picture of each installed program's window in DIR (picture_name)."""
    usage = ("usage: script/check deb [--no-install-check] [--only contents|runs|contents,runs] "
             "[--pictures DIR] [DEB...]")
    install_check, pictures, parts = True, None, PARTS
    while argv[:1] in (["--no-install-check"], ["--pictures"], ["--only"]):
        if argv[0] == "--no-install-check":
            install_check, argv = False, argv[1:]
        elif len(argv) < 2:
            raise Failure(f"{usage}: {argv[0]} needs a value")
        elif argv[0] == "--only":
            parts = tuple(argv[1].split(","))
            if not set(parts) <= set(PARTS):
                raise Failure(usage)
            argv = argv[2:]
        elif not Path(argv[1]).is_dir():
            raise Failure(f"{usage}: --pictures needs a folder")
        else:
            pictures, argv = Path(argv[1]).resolve(), argv[2:]
    if any(argument.startswith("-") for argument in argv):
        raise Failure(usage)
    debs = [Path(argument) for argument in argv]
    if not debs:
        debs = sorted((ROOT / "build/package").glob("*.deb"))
        if len(debs) != 1:
            raise Failure("expected one .deb in build/package/, run script/package deb")
    checker = document_check.build_checker() if install_check else None
    for deb in debs:
        check(deb, install_check, checker, pictures, parts)
    return 0

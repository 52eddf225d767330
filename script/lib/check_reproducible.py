"""The check that what is published comes out byte for byte the same every
time it is built from the last commit (script/check reproducible):

    script/check reproducible [--keep] [--from-nothing | --debian-root]
                              [--only host|other] [--first-build CHECKOUT] [--other-deb DEB]

host: the host's Debian package, the Windows ZIP, the installer and the
Windows Installer package, built twice. The first build is the caller's: a
clone of the commit, this user, HOME and dependency cache; with
--first-build CHECKOUT, what script/package deb and windows left in the
build/ of CHECKOUT, a clean work tree of the commit, unsigned. The second is
made as unlike it as this machine allows:

  (default)       another clone at another path, on another file system
                  where the machine has one (/dev/shm's tmpfs, or /var/tmp),
                  as another user (nobody,
                  when run as root), with another HOME, umask, locale and time
                  zone, decoy python3 and gzip first on PATH, and a Windows
                  dependency cache of its own at another path: a copy of the
                  first build's (Qt is not built again, which CI could not
                  afford).
  --from-nothing  the same, with the second cache empty: every Windows
                  dependency is built again from its sources, and their
                  shipped files are compared too. Qt's build takes most of an
                  hour on 2 cores.
  --debian-root   the second build in a brand-new Debian 12 root
                  (script/lib/debian-root): set-up, dependencies from nothing,
                  downloads; another machine's build, compared with this one's.

other: the other Debian release's package (Debian 13's on a Debian 12 host,
12's on 13), built in a brand-new root of that release (script/package deb
--suite), and again in another brand-new root, from another clone at another
path, in another locale and time zone. --other-deb DEB takes DEB, made by
script/package deb --suite from the same commit, as the first of the two.

Both legs by default; --only runs one. SOPA_CHECK_CACHE_DIR names the second
host build's dependency cache instead of a new one, and keeps it: a later run
reuses what it holds. Where an artefact differs, each file inside it that
differs is named, and diffoscope's account of the artefact (and of each
differing dependency) is written into the scratch folder, which is then kept
(as with --keep).
"""

import argparse
import hashlib
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from harness import Failure, say
from settings import ROOT, host_release

NAME = "check-reproducible"
DEBIAN_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# What a user's PATH may put first; the publishing scripts must not run them.
DECOYS = ("python3", "gzip")
# The artefacts, by where script/package deb and script/package windows leave them.
ARTEFACTS = ("build/package/*.deb", "build/windows-cross/package/*.zip",
             "build/windows-cross/package/*-setup.exe", "build/windows-cross/package/*.msi")
# The parts of the dependency prefix that ship in the downloads.
SHIPPED_DEPS = ("bin/*.dll", "plugins/**/*.dll", "translations/*.qm")


OTHER_RELEASE = {"bookworm": "trixie", "trixie": "bookworm"}


def run(command, log=None, **options):
    """Runs COMMAND; its output goes to LOG (or through). Fails with LOG's end."""
    if log is None:
        result = subprocess.run(command, **options)
    else:
        with open(log, "ab") as out:
            result = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, **options)
    if result.returncode != 0:
        if log is not None:
            sys.stderr.write("".join(Path(log).read_text(errors="replace").splitlines(True)[-40:]))
        raise Failure(f"{command[0]} failed ({result.returncode})" + (f"; log: {log}" if log else ""))


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def collect(checkout, target):
    """Copies the artefacts of a build in CHECKOUT into TARGET."""
    target.mkdir(parents=True, exist_ok=True)
    for pattern in ARTEFACTS:
        found = sorted(checkout.glob(pattern))
        if len(found) != 1:
            raise Failure(f"{checkout} has {len(found)} files {pattern}, not one")
        shutil.copy(found[0], target / found[0].name)


def clone(checkout, commit):
    checkout.parent.mkdir(parents=True, exist_ok=True)
    # Copies of the objects, not links: the second build changes its files' owner.
    run(["git", "clone", "--quiet", "--no-hardlinks", "--no-checkout", str(ROOT), str(checkout)])
    run(["git", "-C", str(checkout), "checkout", "--quiet", "--detach", commit])


def first_build(scratch, commit, log):
    """The caller's build: its HOME, its cache; umask 022, C locale, UTC."""
    checkout = scratch / "sopa-de-letras"
    clone(checkout, commit)
    # Unsigned, as the second build is: a key in the caller's environment
    # would sign each with a time stamp of its own.
    environment = {key: value for key, value in os.environ.items()
                   if key != "SOURCE_DATE_EPOCH" and not key.startswith("SOPA_SIGN_")}
    environment.update(LC_ALL="C", TZ="UTC")
    script = "umask 0022 && script/package deb >/dev/null && script/package windows >/dev/null && " \
             "script/windows-deps 2>/dev/null | tail -n 1 >../first-deps"
    run(["bash", "-c", script], log=log, cwd=checkout, env=environment)
    collect(checkout, scratch / "first")
    return Path((scratch / "first-deps").read_text().strip())


def given_first_build(scratch, commit, checkout):
    """The artefacts that script/package deb and windows left in CHECKOUT's
    build/ (a clean work tree of COMMIT, unsigned), taken as the first
    build, with the Windows dependencies that they were built on."""
    checkout = checkout.resolve()
    at = subprocess.run(["git", "-C", str(checkout), "rev-parse", "HEAD"], capture_output=True,
                        text=True).stdout.strip()
    changed = subprocess.run(["git", "-C", str(checkout), "status", "--porcelain",
                              "--untracked-files=no"], capture_output=True, text=True).stdout
    if at != commit or changed:
        raise Failure(f"{checkout} is not a clean work tree of {commit}: its build is not this commit's")
    collect(checkout, scratch / "first")
    deps = subprocess.run([str(checkout / "script/windows-deps")], capture_output=True, text=True,
                          cwd=checkout)
    if deps.returncode != 0:
        raise Failure(f"script/windows-deps failed: {deps.stderr.strip()[-2000:]}")
    return Path(deps.stdout.split()[-1])


def other_user():
    """The user of the second build: nobody when this runs as root, else this one."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


def other_file_system(near):
    """A new folder on another file system than NEAR's, where the machine has
    one at hand: CPack once wrote into the package the folders' sizes as the
    file system gives them, which two builds on one file system cannot show."""
    for candidate in (Path("/dev/shm"), Path("/var/tmp")):
        try:
            if candidate.stat().st_dev != near.stat().st_dev and os.access(candidate, os.W_OK):
                return Path(tempfile.mkdtemp(prefix=f"{NAME}-second.", dir=candidate))
        except OSError:
            continue
    return None


def local_second_build(scratch, place, commit, log, first_deps, from_nothing):
    """Another clone (in PLACE), path, file system, user, HOME, umask, locale,
    time zone and PATH."""
    checkout = place / "other/checkout/of/the/same/commit"
    clone(checkout, commit)
    home = scratch / "home"
    own_cache = os.environ.get("SOPA_CHECK_CACHE_DIR")
    cache = Path(own_cache) if own_cache else home / ".cache/sopa-de-letras"
    cache.mkdir(parents=True, exist_ok=True)
    if not from_nothing and not (cache / first_deps.name / ".complete").is_file():
        shutil.copytree(first_deps, cache / first_deps.name, symlinks=True)
    decoys = scratch / "decoys"
    decoys.mkdir()
    for decoy in DECOYS:
        (decoys / decoy).write_text(f"#!/bin/sh\necho \"decoy {decoy} run from PATH\" >&2\nexit 97\n")
        (decoys / decoy).chmod(0o755)
    user = other_user()
    environment = {"HOME": str(home), "PATH": f"{decoys}:{DEBIAN_PATH}", "LC_ALL": "C.UTF-8",
                   "TZ": "Pacific/Kiritimati", "TMPDIR": str(scratch / "tmp")}
    (scratch / "tmp").mkdir()
    for key in ("SOPA_JOBS",):
        if key in os.environ:
            environment[key] = os.environ[key]
    if own_cache:
        environment["SOPA_CACHE_DIR"] = str(cache)
    command = ["bash", "-c", "umask 0077 && script/package deb >/dev/null && script/package windows >/dev/null"
               " && script/windows-deps 2>/dev/null | tail -n 1 >../deps"]
    if user:
        environment.update(USER=user.pw_name, LOGNAME=user.pw_name)
        for folder in (checkout.parent, home, cache, scratch / "tmp"):
            run(["chown", "-R", f"{user.pw_uid}:{user.pw_gid}", str(folder)])
        # The scratch folder is the caller's, private: let the other user through.
        for folder in (scratch, place, place / "other", place / "other/checkout",
                       place / "other/checkout/of", place / "other/checkout/of/the",
                       place / "other/checkout/of/the/same"):
            folder.chmod(0o755)
        command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", *command]
        say(f"second build as {user.pw_name} in {checkout}, HOME {home}, umask 0077, C.UTF-8, "
            f"Pacific/Kiritimati, decoy {' and '.join(DECOYS)} first on PATH")
    else:
        say(f"second build as this user (not root: no other user) in {checkout}, HOME {home}, "
            f"umask 0077, C.UTF-8, Pacific/Kiritimati, decoy {' and '.join(DECOYS)} first on PATH")
    run(command, log=log, cwd=checkout, env=environment)
    collect(checkout, scratch / "second")
    return Path((checkout.parent / "deps").read_text().strip())


def root_second_build(scratch, log):
    """A brand-new Debian 12 root: set-up and everything from nothing."""
    own_cache = os.environ.get("SOPA_CHECK_CACHE_DIR")
    cache = Path(own_cache) if own_cache else scratch / "root-cache"
    output = scratch / "second"
    inside_cache = "/root/.cache/sopa-de-letras"
    jobs = [f"SOPA_JOBS={os.environ['SOPA_JOBS']}"] if "SOPA_JOBS" in os.environ else []
    script = ("script/bootstrap >&2 && script/package deb >/dev/null && script/package windows >/dev/null && "
              f"cp {' '.join(ARTEFACTS)} /output/ && git rev-parse HEAD >/output/commit && "
              "script/windows-deps 2>/dev/null | tail -n 1 >/output/deps")
    say(f"second build in a brand-new Debian 12 root, its dependency cache {cache}")
    run([str(ROOT / "script/lib/debian-root"), "--suite", "bookworm", "--bind", f"{cache}:{inside_cache}",
         "--bind", f"{output}:/output", "--", "env", *jobs, "LC_ALL=C.UTF-8", "TZ=Pacific/Kiritimati",
         "bash", "-c", script], log=log)
    (output / "commit").rename(scratch / "second-commit")
    inside = Path((output / "deps").read_text().strip())
    (output / "deps").unlink()
    return cache / inside.relative_to(inside_cache)


def unpack(artefact, target):
    """The files inside ARTEFACT in TARGET; False when this kind is not unpacked."""
    target.mkdir(parents=True)
    suffix = artefact.suffix
    if suffix == ".zip":
        command = ["unzip", "-q", str(artefact), "-d", str(target)]
    elif suffix == ".msi":
        command = ["msiextract", "-C", str(target), str(artefact)]
    elif suffix == ".deb":
        command = ["dpkg-deb", "-R", str(artefact), str(target)]
    elif shutil.which("7z"):
        command = ["7z", "x", "-y", f"-o{target}", str(artefact)]
    else:
        return False
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def tree_differences(first, second):
    """The relative paths of the files that differ or are in one tree only."""
    def files(top):
        return {path.relative_to(top): path for path in top.rglob("*") if path.is_file() or path.is_symlink()}
    ones, twos = files(first), files(second)
    different = []
    for relative in sorted(ones.keys() | twos.keys()):
        one, two = ones.get(relative), twos.get(relative)
        if one is None or two is None:
            different.append(f"{relative} (only in the {'second' if one is None else 'first'})")
        elif one.is_symlink() or two.is_symlink():
            if not (one.is_symlink() and two.is_symlink() and os.readlink(one) == os.readlink(two)):
                different.append(str(relative))
        elif one.stat().st_size != two.stat().st_size or sha256(one) != sha256(two):
            different.append(str(relative))
    return different


def diffoscope(report, first, second):
    if shutil.which("diffoscope") is None:
        return "install diffoscope-minimal for an account"
    subprocess.run(["diffoscope", "--text", str(report), str(first), str(second)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return f"diffoscope's account: {report}"


def compare_artefacts(scratch, first="first", second="second"):
    """The number of artefacts in scratch/FIRST whose twin in scratch/SECOND
    differs; each that differs is named, with the files inside it."""
    different = 0
    for artefact in sorted((scratch / first).iterdir()):
        other = scratch / second / artefact.name
        if not other.is_file():
            raise Failure(f"the second build made no {artefact.name}")
        if sha256(artefact) == sha256(other):
            say(f"identical: {artefact.name} {sha256(artefact)}")
            continue
        different += 1
        say(f"DIFFERENT: {artefact.name}: first {sha256(artefact)}, second {sha256(other)}")
        inside = scratch / "unpacked" / artefact.name
        if unpack(artefact, inside / "first") and unpack(other, inside / "second"):
            files = tree_differences(inside / "first", inside / "second")
            say(f"  files inside that differ: {', '.join(files) if files else 'none (the archive alone)'}")
        else:
            say("  its files are not unpacked here (7z, p7zip-full, unpacks a setup .exe)")
        say("  " + diffoscope(scratch / f"{artefact.name}.diff", artefact, other))
    return different


def head():
    return subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"], capture_output=True,
                          text=True, check=True).stdout.strip()


def other_release_builds(scratch, suite, first_deb, log, commit):
    """SUITE's package of COMMIT in scratch/other-first (FIRST_DEB, or built
    now in a brand-new root) and, built again in another brand-new root from
    another clone at another path, in another locale and time zone, in
    scratch/other-second. A root builds the HEAD of its start: HEAD must
    stay COMMIT meanwhile."""
    first, second = scratch / "other-first", scratch / "other-second"
    first.mkdir()
    if first_deb is None:
        say(f"{suite}'s package, built in a brand-new root (log: {log})")
        with open(log, "ab") as out:
            result = subprocess.run([str(ROOT / "script/package"), "deb", "--suite", suite],
                                    stdout=subprocess.PIPE, stderr=out, cwd=ROOT)
        if result.returncode != 0:
            raise Failure(f"script/package deb --suite {suite} failed; log: {log}")
        first_deb = Path(result.stdout.decode().split()[-1])
        if not first_deb.is_absolute():
            first_deb = ROOT / first_deb
        if head() != commit:
            raise Failure(f"HEAD moved from {commit} during the first build: run again")
    shutil.copy(first_deb, first / first_deb.name)
    say(f"{suite}'s package, built again in another brand-new root (log: {log})")
    script = ("script/bootstrap package >&2 && git clone -q . /root/another/checkout && "
              "cd /root/another/checkout && export LC_ALL=C TZ=Pacific/Kiritimati && "
              "deb=$(script/package deb) && cp \"$deb\" /output/ && git rev-parse HEAD >/output/commit")
    run([str(ROOT / "script/lib/debian-root"), "--suite", suite, "--prepared", "package",
         "--bind", f"{second}:/output", "--",
         "bash", "-c", script], log=log)
    built = (second / "commit").read_text().strip()
    (second / "commit").unlink()
    if built != commit:
        raise Failure(f"the second root built {built}, not {commit}: HEAD moved during the run")


def compare_deps(scratch, first, second):
    """The shipped dependency files of both prefixes, named where they differ."""
    def shipped(prefix):
        return {str(path.relative_to(prefix)) for pattern in SHIPPED_DEPS for path in prefix.glob(pattern)}
    ones, twos = shipped(first), shipped(second)
    different = sorted(ones ^ twos)
    for relative in different:
        say(f"DIFFERENT dependency: {relative} is in one cache only")
    for relative in sorted(ones & twos):
        if sha256(first / relative) != sha256(second / relative):
            different.append(relative)
            report = scratch / f"deps-{relative.replace('/', '-')}.diff"
            say(f"DIFFERENT dependency: {relative}; " + diffoscope(report, first / relative, second / relative))
    if not different:
        say(f"the {len(ones)} shipped dependency files of both caches are identical")
    return different


def main(argv):
    parser = argparse.ArgumentParser(prog="script/check reproducible",
                                     description=__doc__.split("\n\n")[0])
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--from-nothing", action="store_true",
                      help="the second host build makes its Windows dependencies from nothing")
    mode.add_argument("--debian-root", action="store_true",
                      help="the second host build in a brand-new Debian 12 root")
    parser.add_argument("--only", choices=("host", "other"),
                        help="the host's builds alone, or the other release's package alone")
    parser.add_argument("--first-build", metavar="CHECKOUT", type=Path,
                        help="a clean work tree of this commit whose build/ holds its artefacts, "
                             "unsigned (script/package deb and windows), as the first host build")
    parser.add_argument("--other-deb", type=lambda value: Path(value).resolve(),
                        help="the other release's package, built already, as the first build")
    arguments = parser.parse_args(argv)
    host_builds = arguments.only in (None, "host")
    other_suite = None
    if arguments.only in (None, "other"):
        other_suite = OTHER_RELEASE.get(host_release()["host_codename"])
        if other_suite is None:
            raise Failure("this host is neither Debian 12 nor 13: there is no other release")
    if arguments.other_deb and not arguments.other_deb.is_file():
        raise Failure(f"{arguments.other_deb} is not a file")

    if host_builds:
        # The helpers that sort the ZIP and the uninstaller first: both local
        # builds share one file system, so they cannot show its order of
        # listing a folder.
        result = subprocess.run([str(ROOT / "tests/packaging/test-reproducible-tools")],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure(f"tests/packaging/test-reproducible-tools:\n{result.stdout}{result.stderr}")

    commit = head()
    scratch = Path(tempfile.mkdtemp(prefix=f"{NAME}.", dir=os.environ.get("TMPDIR", "/tmp")))
    elsewhere = None  # the second build's folder on another file system
    keep = arguments.keep
    try:
        different = 0
        deps_different = []
        if host_builds:
            started = time.monotonic()
            say(f"first build of {commit[:12]} in {scratch / 'sopa-de-letras'} (log: {scratch}/first.log)")
            if arguments.first_build:
                first_deps = given_first_build(scratch, commit, arguments.first_build)
            else:
                first_deps = first_build(scratch, commit, scratch / "first.log")
            say(f"first build: {time.monotonic() - started:.0f} s")
            started = time.monotonic()
            if arguments.debian_root:
                second_deps = root_second_build(scratch, scratch / "second.log")
                root_commit = (scratch / "second-commit").read_text().strip()
                if root_commit != commit:
                    raise Failure(f"the root built {root_commit}, not {commit}: commit what is to be compared")
            else:
                elsewhere = other_file_system(Path(arguments.first_build) if arguments.first_build
                                              else scratch / "sopa-de-letras")
                second_deps = local_second_build(scratch, elsewhere or scratch, commit, scratch / "second.log",
                                                 first_deps, arguments.from_nothing)
            say(f"second build: {time.monotonic() - started:.0f} s (log: {scratch}/second.log)")
            different += compare_artefacts(scratch)
            if arguments.debian_root or arguments.from_nothing:
                deps_different = compare_deps(scratch, first_deps, second_deps)
        if other_suite:
            started = time.monotonic()
            other_release_builds(scratch, other_suite, arguments.other_deb, scratch / "other.log",
                                 commit)
            say(f"{other_suite}'s builds: {time.monotonic() - started:.0f} s")
            different += compare_artefacts(scratch, "other-first", "other-second")
        if different or deps_different:
            keep = True
            raise Failure(f"{different} of the artefacts and {len(deps_different)} of the shipped "
                          f"dependency files differ between two builds of {commit}")
        say(f"every artefact of {commit} is the same in both builds")
    except BaseException:
        keep = True
        raise
    finally:
        for folder in [scratch] + ([elsewhere] if elsewhere else []):
            if keep:
                say(f"kept {folder}")
            else:
                subprocess.run(["rm", "-rf", "--one-file-system", str(folder)], check=False)
    return 0

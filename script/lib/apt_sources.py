#!/usr/bin/env python3
"""The host's apt sources, read by one rule for every script that hands them
on: the brand-new roots (script/lib/debian-root) take its binary entries, the
Windows dependencies (script/windows-deps) their source twins.

    script/lib/apt_sources.py deb-src

prints the host's entries of its own release (and its -updates, -security) as
one-line deb-src entries, for an apt of its own that fetches source packages.
"""

import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # run as a script: nothing written into the source tree
from harness import Failure  # noqa: E402
from settings import host_release  # noqa: E402

ETC = Path("/etc/apt")


class SourcesError(Exception):
    """The host's apt sources cannot serve."""


def one_line_entries(text):
    """The entries of a one-line sources.list file, as (type, uri, suite,
    components, keyring)."""
    entries = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        match = re.match(r"^(deb|deb-src)\s+(\[[^]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not match:
            continue
        options = dict(option.partition("=")[::2]
                       for option in (match.group(2) or "").strip("[] \t").split())
        entries.append((match.group(1), match.group(3), match.group(4), match.group(5).split(),
                        options.get("signed-by", "")))
    return entries


def deb822_entries(text):
    """The entries of a deb822 .sources file, each stanza's types, URIs and
    suites multiplied out; a stanza with "Enabled: no" is left out, and a
    Signed-By that holds a key rather than a keyring's path counts as none."""
    entries = []
    for paragraph in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in paragraph.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip().lower()
                fields[key] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        keyring = fields.get("signed-by", "")
        keyring = keyring if re.fullmatch(r"/\S+", keyring) else ""
        for kind in fields.get("types", "").split():
            for uri in fields.get("uris", "").split():
                for suite in fields.get("suites", "").split():
                    entries.append((kind, uri, suite, fields.get("components", "").split(), keyring))
    return entries


def host_entries(etc=ETC):
    """Every entry that the host's apt reads, in apt's order of files."""
    entries = []
    for path in [etc / "sources.list", *sorted((etc / "sources.list.d").glob("*.list"))]:
        if path.is_file():
            entries += one_line_entries(path.read_text())
    for path in sorted((etc / "sources.list.d").glob("*.sources")):
        entries += deb822_entries(path.read_text())
    return entries


def release_entries(entries, host_suite, suite, kind="deb"):
    """The binary entries of the host's own suite and its -updates, -security
    (so no third-party repository), renamed to SUITE, as one-line entries of
    type KIND; the mirror (uri, keyring) of SUITE itself; the keyrings named."""
    lines, mirror, keyrings = [], None, set()
    for entry_kind, uri, entry_suite, components, keyring in entries:
        if entry_kind != "deb" or not (entry_suite == host_suite or
                                       entry_suite.startswith(host_suite + "-")):
            continue
        renamed = suite + entry_suite[len(host_suite):]
        option = f"[signed-by={keyring}] " if keyring else ""
        lines.append(f"{kind} {option}{uri} {renamed} {' '.join(components)}")
        if renamed == suite and mirror is None:
            mirror = (uri, keyring)
        if keyring:
            keyrings.add(keyring)
    if mirror is None:
        raise SourcesError(f"the host's apt sources have no 'deb' entry of its suite {host_suite}")
    return lines, mirror, sorted(keyrings)


def host_suite():
    suite = host_release()["host_codename"]
    if not suite:
        raise SourcesError("the host's /etc/os-release names no release (VERSION_CODENAME)")
    return suite


def main(argv):
    if argv != ["deb-src"]:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        suite = host_suite()
        lines, _, _ = release_entries(host_entries(), suite, suite, kind="deb-src")
    except (SourcesError, Failure) as error:
        print(f"apt_sources: {error}", file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

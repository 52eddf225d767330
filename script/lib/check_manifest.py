"""The check of the application manifest inside a Windows program
(script/check windows): the one RT_MANIFEST resource (type 24) of a PE file
asks for an execution level, names Windows 10 and 11 among its supported
systems and, when asked, declares a DPI awareness."""
import struct
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"  # also Windows 11


class ManifestError(Exception):
    """The file has no readable manifest, or the manifest says otherwise."""


def resources_of_type(data, wanted):
    """The bytes of each resource of type `wanted` in the PE image `data`."""
    if data[:2] != b"MZ":
        raise ManifestError("not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ManifestError("not a PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if resource_rva == 0:
        return []
    table = optional + optional_size
    spans = []
    for index in range(sections):
        at = table + 40 * index
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        spans.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return rva - start + raw
        raise ManifestError(f"address {rva:#x} lies in no section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            yield name, target

    found = []

    def leaves(target):
        if target & 0x80000000:
            for _, inner in entries(target & 0x7FFFFFFF):
                leaves(inner)
        else:
            rva, size = struct.unpack_from("<II", data, base + target)
            found.append(data[offset(rva):offset(rva) + size])

    for name, target in entries(0):
        if not name & 0x80000000 and name == wanted:
            leaves(target)
    return found


def check(path, level, dpi_awareness=None, dpi_aware=None):
    """What the manifest of `path` says; raises ManifestError unless it asks
    for the execution level `level` (asInvoker, highestAvailable, ...), names
    Windows 10 and 11 and, when given, declares `dpi_awareness` (dpiAwareness)
    and `dpi_aware` (dpiAware)."""
    with open(path, "rb") as file:
        try:
            manifests = resources_of_type(file.read(), RT_MANIFEST)
        except struct.error as error:
            raise ManifestError(f"its headers are cut short: {error}") from error
    if len(manifests) != 1:
        raise ManifestError(f"{len(manifests)} manifests instead of one")
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        raise ManifestError(f"the manifest is not XML: {error}") from error

    def values(tag, attribute=None):
        elements = [e for e in root.iter() if e.tag.rsplit("}", 1)[-1] == tag]
        if attribute:
            return [e.get(attribute) for e in elements]
        return [(e.text or "").strip() for e in elements]

    levels = values("requestedExecutionLevel", "level")
    if levels != [level]:
        raise ManifestError(f"execution level {levels}, not [{level!r}]")
    systems = [s.lower() for s in values("supportedOS", "Id")]
    if WINDOWS_10 not in systems:
        raise ManifestError(f"Windows 10 and 11 are not among its systems {systems}")
    if dpi_awareness is not None and values("dpiAwareness") != [dpi_awareness]:
        raise ManifestError(f"dpiAwareness {values('dpiAwareness')}, not [{dpi_awareness!r}]")
    if dpi_aware is not None and values("dpiAware") != [dpi_aware]:
        raise ManifestError(f"dpiAware {values('dpiAware')}, not [{dpi_aware!r}]")
    dpi = ", ".join(values("dpiAwareness") + values("dpiAware")) or "none"
    return f"level {level}, Windows 10/11, DPI awareness {dpi}"

#!/usr/bin/env python3
"""A small SMP reader and writer in Python, kept apart from the C++ code.

It makes the bundled sample files, the fuzz corpus and benchmark inputs, and
checks files that the plug-in wrote, so that those checks do not rest on the
code they check. The layout is described in docs/smp-format.md.

    smp.py summary FILE       print the header and the maps of FILE
"""
import struct
import sys

TEXT = 0  # the width that marks a zero-ended text

# The map record between mapType and the value block, in file order:
# (name, width in bytes or TEXT, smallest layout that has it, type-3 maps only).
MAP_FIELDS = [
    ("type_three_words", 16, 3, True),
    ("word1", 4, 3, False), ("byte1", 1, 3, False), ("word2", 4, 3, False),
    ("word3", 4, 3, False), ("word4", 4, 4, False), ("word5", 4, 3, False),
    ("word6", 4, 3, False), ("word7", 4, 5, False), ("word8", 4, 3, False),
    ("triple1", 3, 3, False), ("triple2", 3, 3, False), ("triple3", 3, 4, False),
    ("triple4", 3, 4, False), ("byte2", 1, 3, False), ("text1", TEXT, 5, False),
    ("word9", 4, 3, False), ("text2", TEXT, 3, False),
]


def layout(version):
    """The map layout of a file of this version: 3, 4 or 5."""
    return 3 if version <= 3 else 4 if version == 4 else 5


def map_fields(version, map_type):
    """(name, width) of the fields present in a map of map_type in a file of version."""
    return [(name, width) for name, width, since, type_three in MAP_FIELDS
            if since <= layout(version) and (map_type == 3 or not type_three)]


def empty(width):
    """The value of an absent field: an empty text or zero bytes."""
    return "" if width == TEXT else b"\0" * width


def _text(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("latin-1"), end + 1


def read(path):
    """The file as a dict: version, vertex_count, surface, maps (dicts with
    type, every field by name, absent ones empty, and values)."""
    with open(path, "rb") as f:
        data = f.read()
    version, vertex_count, map_count = struct.unpack_from("<hih", data, 0)
    surface, pos = _text(data, 8)
    maps = []
    for _ in range(map_count):
        (map_type,) = struct.unpack_from("<i", data, pos)
        pos += 4
        m = {"type": map_type}
        m.update((name, empty(width)) for name, width, _, _ in MAP_FIELDS)
        for name, width in map_fields(version, map_type):
            if width == TEXT:
                m[name], pos = _text(data, pos)
            else:
                m[name] = data[pos:pos + width]
                pos += width
        m["values"] = data[pos:pos + 4 * vertex_count]
        pos += 4 * vertex_count
        maps.append(m)
    return {"version": version, "vertex_count": vertex_count, "surface": surface, "maps": maps}


def encode(smp):
    """The bytes of a file described like the result of read(); a field that
    a map leaves out is written empty."""
    out = [struct.pack("<hih", smp["version"], smp["vertex_count"], len(smp["maps"])),
           smp["surface"].encode("latin-1") + b"\0"]
    for m in smp["maps"]:
        out.append(struct.pack("<i", m["type"]))
        for name, width in map_fields(smp["version"], m["type"]):
            value = m.get(name, empty(width))
            if width == TEXT:
                out.append(value.encode("latin-1") + b"\0")
            else:
                assert len(value) == width, name
                out.append(value)
        assert len(m["values"]) == 4 * smp["vertex_count"]
        out.append(m["values"])
    return b"".join(out)


def merged(*paths):
    """The files merged, as the plug-in and the tool merge them: the first's
    header and maps, every map's values those of each file in turn."""
    result = read(paths[0])
    for path in paths[1:]:
        other = read(path)
        result["vertex_count"] += other["vertex_count"]
        for mine, theirs in zip(result["maps"], other["maps"]):
            mine["values"] += theirs["values"]
    return encode(result)


def summary(path):
    smp = read(path)
    print(f"{path}: version {smp['version']}, {smp['vertex_count']} vertices, "
          f"{len(smp['maps'])} maps, surface '{smp['surface']}'")
    for i, m in enumerate(smp["maps"]):
        print(f"  map {i}: type {m['type']}, '{m['text1']}' / '{m['text2']}'")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
    else:
        sys.exit(__doc__)

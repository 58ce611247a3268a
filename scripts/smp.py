#!/usr/bin/env python3
"""A small SMP reader and writer in Python, kept apart from the C++ code.

It makes the bundled sample files and benchmark inputs, and checks files that
the plug-in wrote, so that those checks do not rest on the code they check.

    smp.py summary FILE       print the header and the maps of FILE
"""
import struct
import sys


def _text(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("latin-1"), end + 1


def read(path):
    """The file as a dict: version, vertex_count, surface, maps (dicts)."""
    with open(path, "rb") as f:
        data = f.read()
    version, vertex_count, map_count = struct.unpack_from("<hih", data, 0)
    surface, pos = _text(data, 8)
    maps = []
    for _ in range(map_count):
        m = {}
        (m["type"],) = struct.unpack_from("<i", data, pos)
        pos += 4
        fields = []
        if m["type"] == 3:
            fields.append(("type_three_words", 16))
        fields += [("word1", 4), ("byte1", 1), ("word2", 4), ("word3", 4)]
        if version >= 4:
            fields.append(("word4", 4))
        fields += [("word5", 4), ("word6", 4)]
        if version >= 5:
            fields.append(("word7", 4))
        fields += [("word8", 4), ("triple1", 3), ("triple2", 3)]
        if version >= 4:
            fields += [("triple3", 3), ("triple4", 3)]
        fields.append(("byte2", 1))
        for name, width in fields:
            m[name] = data[pos:pos + width]
            pos += width
        m["text1"] = ""
        if version >= 5:
            m["text1"], pos = _text(data, pos)
        m["word9"] = data[pos:pos + 4]
        pos += 4
        m["text2"], pos = _text(data, pos)
        m["values"] = data[pos:pos + 4 * vertex_count]
        pos += 4 * vertex_count
        maps.append(m)
    return {"version": version, "vertex_count": vertex_count, "surface": surface, "maps": maps}


def encode(smp):
    """The bytes of a file described like the result of read()."""
    version = smp["version"]
    out = [struct.pack("<hih", version, smp["vertex_count"], len(smp["maps"])),
           smp["surface"].encode("latin-1") + b"\0"]
    for m in smp["maps"]:
        def field(name, width):
            value = m.get(name, b"\0" * width)
            assert len(value) == width, name
            out.append(value)
        out.append(struct.pack("<i", m["type"]))
        if m["type"] == 3:
            field("type_three_words", 16)
        for name, width in (("word1", 4), ("byte1", 1), ("word2", 4), ("word3", 4)):
            field(name, width)
        if version >= 4:
            field("word4", 4)
        field("word5", 4)
        field("word6", 4)
        if version >= 5:
            field("word7", 4)
        field("word8", 4)
        field("triple1", 3)
        field("triple2", 3)
        if version >= 4:
            field("triple3", 3)
            field("triple4", 3)
        field("byte2", 1)
        if version >= 5:
            out.append(m.get("text1", "").encode("latin-1") + b"\0")
        field("word9", 4)
        out.append(m.get("text2", "").encode("latin-1") + b"\0")
        assert len(m["values"]) == 4 * smp["vertex_count"]
        out.append(m["values"])
    return b"".join(out)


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

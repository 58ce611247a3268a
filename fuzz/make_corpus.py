#!/usr/bin/env python3
"""Lays out the seed corpus of the SMP fuzz target: small valid files of each
layout, byte by byte, without the plug-in's writer.

    make_corpus.py [FOLDER]     (default: the corpus folder next to this script)
"""
import os
import struct
import sys

# The map record between mapType and the value block: (name, width, smallest
# version that has it or None for every version, type-3 maps only); width 0
# is a zero-ended text.
MAP_FIELDS = [
    ("typeThreeWords", 16, None, True), ("word1", 4, None, False), ("byte1", 1, None, False),
    ("word2", 4, None, False), ("word3", 4, None, False), ("word4", 4, 4, False),
    ("word5", 4, None, False), ("word6", 4, None, False), ("word7", 4, 5, False),
    ("word8", 4, None, False), ("triple1", 3, None, False), ("triple2", 3, None, False),
    ("triple3", 3, 4, False), ("triple4", 3, 4, False), ("byte2", 1, None, False),
    ("text1", 0, 5, False), ("word9", 4, None, False), ("text2", 0, None, False),
]


def smp(version, vertex_count, surface, maps, trailing=b""):
    """maps: a list of (mapType, text1, text2)."""
    out = struct.pack("<hih", version, vertex_count, len(maps)) + surface + b"\0"
    for index, (map_type, text1, text2) in enumerate(maps):
        out += struct.pack("<i", map_type)
        for number, (name, width, since, type_three) in enumerate(MAP_FIELDS, start=2):
            if (since is not None and version < since) or (type_three and map_type != 3):
                continue
            if width == 0:
                out += (text1 if name == "text1" else text2) + b"\0"
            else:
                out += bytes([(0x40 + 20 * index + number) & 0xFF]) * width
        out += bytes((0x80 + 13 * index + i) & 0xFF for i in range(4 * max(vertex_count, 0)))
    return out + trailing


CORPUS = {
    "v3-type1": smp(3, 2, b"", [(1, b"", b"")]),
    "v4-type1": smp(4, 2, b"", [(1, b"", b"")]),
    "v5-type1": smp(5, 2, b"", [(1, b"", b"")]),
    "v3-type3": smp(3, 2, b"s.srf", [(3, b"", b"values")]),
    "v4-type3": smp(4, 2, b"s.srf", [(3, b"", b"values")]),
    "v5-type3": smp(5, 2, b"s.srf", [(3, b"first", b"values")]),
    "v3-mixed": smp(3, 3, b"brain.srf", [(3, b"", b"a"), (1, b"", b"b"), (7, b"", b"")]),
    "v4-mixed": smp(4, 3, b"brain.srf", [(1, b"", b"a"), (3, b"", b"b")]),
    "v5-mixed": smp(5, 3, b"brain.srf", [(3, b"one", b"a"), (1, b"two", b"b")]),
    "v0": smp(0, 1, b"", [(1, b"", b"")]),
    "vFFFF": smp(-1, 1, b"", [(1, b"", b"")]),
    "v32767": smp(32767, 1, b"", [(2, b"t", b"u")]),
    "mapcount0": smp(5, 1000, b"only.srf", []),
    "vertexcount0": smp(5, 0, b"", [(1, b"", b""), (3, b"", b"")]),
    "text255": smp(5, 1, b"x" * 255, [(1, b"y" * 255, b"z" * 255)]),
    "trailing": smp(3, 1, b"", [(1, b"", b"")], b"\x01\x02\x03"),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in CORPUS.items():
        with open(os.path.join(folder, name + ".smp"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

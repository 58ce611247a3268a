#!/usr/bin/env python3
"""Lays out the seed corpus of the SMP fuzz target: small valid files of each
layout, with scripts/smp.py, without the plug-in's writer.

    make_corpus.py [FOLDER]     (default: the corpus folder next to this script)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import smp  # noqa: E402


def fuzz_file(version, vertex_count, surface, maps, trailing=b""):
    """maps: a list of (mapType, text1, text2). Every byte of an opaque field
    and of a value block tells its map and its field or its position."""
    records = []
    for index, (map_type, text1, text2) in enumerate(maps):
        record = {"type": map_type, "text1": text1, "text2": text2,
                  "values": bytes((0x80 + 13 * index + i) & 0xFF for i in range(4 * vertex_count))}
        # Field numbers as in docs/smp-format.md: mapType is 1, the list starts at 2.
        for number, (name, width, _, _) in enumerate(smp.MAP_FIELDS, start=2):
            if width != smp.TEXT:
                record[name] = bytes([(0x40 + 20 * index + number) & 0xFF]) * width
        records.append(record)
    return smp.encode({"version": version, "vertex_count": vertex_count, "surface": surface,
                       "maps": records}) + trailing


CORPUS = {
    "v3-type1": fuzz_file(3, 2, "", [(1, "", "")]),
    "v4-type1": fuzz_file(4, 2, "", [(1, "", "")]),
    "v5-type1": fuzz_file(5, 2, "", [(1, "", "")]),
    "v3-type3": fuzz_file(3, 2, "s.srf", [(3, "", "values")]),
    "v4-type3": fuzz_file(4, 2, "s.srf", [(3, "", "values")]),
    "v5-type3": fuzz_file(5, 2, "s.srf", [(3, "first", "values")]),
    "v3-mixed": fuzz_file(3, 3, "brain.srf", [(3, "", "a"), (1, "", "b"), (7, "", "")]),
    "v4-mixed": fuzz_file(4, 3, "brain.srf", [(1, "", "a"), (3, "", "b")]),
    "v5-mixed": fuzz_file(5, 3, "brain.srf", [(3, "one", "a"), (1, "two", "b")]),
    "v0": fuzz_file(0, 1, "", [(1, "", "")]),
    "vFFFF": fuzz_file(-1, 1, "", [(1, "", "")]),
    "v32767": fuzz_file(32767, 1, "", [(2, "t", "u")]),
    "mapcount0": fuzz_file(5, 1000, "only.srf", []),
    "vertexcount0": fuzz_file(5, 0, "", [(1, "", ""), (3, "", "")]),
    "text255": fuzz_file(5, 1, "x" * 255, [(1, "y" * 255, "z" * 255)]),
    "trailing": fuzz_file(3, 1, "", [(1, "", "")], b"\x01\x02\x03"),
}


def write_corpus(corpus, default_folder, extension):
    """Writes each file of corpus (name: bytes) to the folder named on the
    command line, or else to default_folder next to this script."""
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                default_folder)
    os.makedirs(folder, exist_ok=True)
    for name, data in corpus.items():
        with open(os.path.join(folder, name + extension), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write_corpus(CORPUS, "corpus", ".smp")

#!/usr/bin/python3
"""A numpy merge that loads each file once, for the merge benchmark: the
merge as a Python user would write it.

    reference_merge.py FIRST SECOND OUT

Each file is read whole, once (the plug-in's merge loads the first twice);
the output is the first file's header and maps, with every map's values those
of the first file followed by those of the second. It stands for a user's own
script, so it walks the layout itself and uses nothing of this project.
"""
import struct
import sys

import numpy as np


def text_end(data, pos):
    return data.index(b"\0", pos) + 1


def maps_of(data):
    """version, vertex count, end of the header, and for each map its type,
    the offset of its record and the offset of its values."""
    version, vertices, count = struct.unpack_from("<hih", data, 0)
    pos = text_end(data, 8)
    header_end = pos
    v4, v5 = version >= 4, version >= 5
    maps = []
    for _ in range(count):
        start = pos
        (kind,) = struct.unpack_from("<i", data, pos)
        pos += 4 + 16 * (kind == 3) + 13 + 4 * v4 + 8 + 4 * v5 + 10 + 6 * v4 + 1
        if v5:
            pos = text_end(data, pos)
        pos = text_end(data, pos + 4)
        maps.append((kind, start, pos))
        pos += 4 * vertices
    return version, vertices, header_end, maps


def main(first_path, second_path, out_path):
    with open(first_path, "rb") as f:
        first = f.read()
    with open(second_path, "rb") as f:
        second = f.read()
    version, n1, header_end, first_maps = maps_of(first)
    _, n2, _, second_maps = maps_of(second)
    if len(first_maps) != len(second_maps) or any(a[0] != b[0] for a, b in zip(first_maps, second_maps)):
        sys.exit("the two files cannot be merged")
    with open(out_path, "wb") as out:
        out.write(struct.pack("<hih", version, n1 + n2, len(first_maps)))
        out.write(first[8:header_end])
        for (_, start, values), (_, _, other) in zip(first_maps, second_maps):
            out.write(first[start:values])
            a = np.frombuffer(first, dtype="<f4", count=n1, offset=values)
            b = np.frombuffer(second, dtype="<f4", count=n2, offset=other)
            np.concatenate((a, b)).tofile(out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

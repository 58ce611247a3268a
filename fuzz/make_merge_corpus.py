#!/usr/bin/env python3
"""Lays out the seed corpus of the merge fuzz target (merge_fuzz.cpp): pairs of
small files as make_corpus.py makes them, framed as that target reads its
input, some with a third file for the race, some whose value blocks of 1 MiB
and more come from the pattern the target puts after each file.

    make_merge_corpus.py [FOLDER]     (default: the merge_corpus folder next to this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import fuzz_file, write_corpus  # noqa: E402

RACE = 1
PATTERN = 0xFE  # control bits 1-7: 1.25 MiB of pattern after each file


def framed(first, second, third=None, pattern=False):
    control = (PATTERN if pattern else 0) | (RACE if third is not None else 0)
    head = struct.pack("<BH", control, len(first))
    if third is None:
        return head + first + second
    return head + struct.pack("<H", len(third)) + first + third + second


def without_values(data, vertex_count, maps):
    """The file cut where its first map's values begin, so that they and
    what follows come from the pattern; maps: the number of maps."""
    return data[:len(data) - 4 * vertex_count * maps]


def other_values(data, vertex_count):
    """A file of one map with every byte of its values changed."""
    return data[:len(data) - 4 * vertex_count] + bytes(b ^ 0xFF for b in data[len(data) - 4 * vertex_count:])


BIG = 300000  # vertices: value blocks of 1.2 MB
left = fuzz_file(5, 3, "lh.srf", [(3, "one", "a"), (1, "two", "b")])
right = fuzz_file(5, 2, "rh.srf", [(3, "x", "c"), (1, "y", "d")])
big_left = without_values(fuzz_file(5, BIG, "lh.srf", [(1, "big", "a")]), BIG, 1)

CORPUS = {
    "v5-pair": framed(left, right),
    "v3-v4-pair": framed(fuzz_file(3, 2, "", [(3, "", "a"), (1, "", "b")]),
                         fuzz_file(4, 5, "s.srf", [(3, "", "c"), (1, "", "d")])),
    "second-larger": framed(fuzz_file(5, 1, "", [(2, "", "")]), fuzz_file(5, 9, "", [(2, "t", "u")])),
    "no-maps": framed(fuzz_file(5, 7, "lh.srf", []), fuzz_file(4, 2, "rh.srf", [])),
    # Without maps a negative count is read in full; the sum decides.
    "negative-count-without-maps": framed(fuzz_file(5, -17, "lh.srf", []), fuzz_file(4, 29442, "rh.srf", [])),
    "other-types": framed(left, fuzz_file(5, 2, "rh.srf", [(1, "x", "c"), (3, "y", "d")])),
    "race-same-shape": framed(left, right, third=fuzz_file(4, 3, "other.srf", [(3, "", "z"), (1, "", "w")])),
    "race-other-values": framed(fuzz_file(5, 4, "", [(2, "", "a")]), fuzz_file(5, 2, "", [(2, "", "b")]),
                                third=other_values(fuzz_file(5, 4, "s.srf", [(2, "", "c")]), 4)),
    "race-other-shape": framed(left, right, third=fuzz_file(5, 4, "lh.srf", [(3, "one", "a"), (1, "two", "b")])),
    "big-first": framed(big_left, fuzz_file(5, 100, "rh.srf", [(1, "", "c")]), pattern=True),
    "big-both": framed(big_left, without_values(fuzz_file(5, BIG, "rh.srf", [(1, "", "c")]), BIG, 1),
                       pattern=True),
    "big-second": framed(fuzz_file(5, 100, "lh.srf", [(1, "", "a")]),
                         without_values(fuzz_file(5, BIG, "rh.srf", [(1, "", "c")]), BIG, 1),
                         pattern=True),
    "grown-past-1MiB": framed(without_values(fuzz_file(5, BIG * 2 // 3, "lh.srf", [(1, "", "a")]), BIG * 2 // 3, 1),
                              without_values(fuzz_file(5, BIG * 2 // 3, "rh.srf", [(1, "", "c")]), BIG * 2 // 3, 1),
                              pattern=True),
    "big-race": framed(big_left, big_left, third=without_values(fuzz_file(4, BIG, "x.srf", [(1, "", "")]), BIG, 1),
                       pattern=True),
}


if __name__ == "__main__":
    write_corpus(CORPUS, "merge_corpus", ".bin")

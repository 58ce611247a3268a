#!/usr/bin/env python3
"""Makes the bundled sample files left.smp and right.smp: the maps of a left
and of a right hemisphere, version 5, four maps of different types."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
import smp  # noqa: E402


def values(count, seed, scale):
    return b"".join(struct.pack("<f", scale * math.sin(seed + 0.01 * k) * math.cos(0.003 * k * seed))
                    for k in range(count))


def hemisphere(name, count, seed):
    maps = []
    for index, (map_type, text1, text2) in enumerate([
            (1, "Faces > Houses", f"{name}: t map"),
            (2, "Localizer", f"{name}: correlation"),
            (3, "Retinotopy", f"{name}: phase"),
            (4, "Thickness", f"{name}: cortical thickness")]):
        maps.append({
            "type": map_type,
            "type_three_words": struct.pack("<4i", 24, 1, 2, 3),
            "word1": struct.pack("<i", 120 + index),
            "byte1": b"\1",
            "word2": struct.pack("<f", 2.5),
            "word3": struct.pack("<f", 8.0),
            "word4": struct.pack("<i", 0),
            "word5": struct.pack("<i", 50),
            "word6": struct.pack("<i", 1),
            "word7": struct.pack("<f", 0.05),
            "word8": struct.pack("<i", 3),
            "triple1": bytes([255, 0, 0]),
            "triple2": bytes([255, 255, 0]),
            "triple3": bytes([0, 0, 255]),
            "triple4": bytes([0, 255, 255]),
            "byte2": b"\0",
            "text1": text1,
            "word9": struct.pack("<f", 0.5),
            "text2": text2,
            "values": values(count, seed + index, 4.0 + index),
        })
    return {"version": 5, "vertex_count": count, "surface": f"{name}_inflated.srf", "maps": maps}


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for file_name, name, count, seed in (("left.smp", "LH", 4000, 1), ("right.smp", "RH", 3800, 7)):
        with open(os.path.join(here, file_name), "wb") as f:
            f.write(smp.encode(hemisphere(name, count, seed)))

"""load and info: every field as the independent reader reads it, the values
as views of the loaded blocks, and each kind of unreadable file."""
import errno
import gc
import json
import math
import os
import struct
import warnings

import numpy as np
import pytest

import tessaweld
from conftest import SAMPLES, corpus, corpus_files, smp, smp_bytes, tool

READABLE = [path for path in corpus_files() if not path.endswith("vFFFF.smp")] + [
    os.path.join(SAMPLES, "left.smp"), os.path.join(SAMPLES, "right.smp")]


@pytest.mark.parametrize("path", READABLE, ids=os.path.basename)
def test_every_field_as_the_independent_reader_has_it(path):
    expected = smp.read(path)
    loaded = tessaweld.load(path)
    assert (loaded.version, loaded.vertex_count, loaded.surface) == (
        expected["version"], expected["vertex_count"], expected["surface"])
    assert len(loaded.maps) == len(expected["maps"])
    for m, e in zip(loaded.maps, expected["maps"]):
        assert (m.type, m.name, m.text1) == (e["type"], e["text2"], e["text1"])
        for field in tessaweld.OPAQUE_FIELDS:
            assert getattr(m, field) == e[field], field
        assert m.values.dtype == np.float32 and m.raw.dtype == np.uint32
        assert m.values.shape == (loaded.vertex_count,)
        assert m.values.tobytes() == e["values"] == m.raw.tobytes()


def test_values_are_views_of_one_block_that_outlives_the_file_object():
    loaded = tessaweld.load(corpus("v5-mixed.smp"))
    first = loaded.maps[0]
    values, raw = first.values, first.raw
    assert np.shares_memory(values, raw)
    assert np.shares_memory(values, first.values)  # no copy on each access
    assert not values.flags.owndata
    expected = bytes(values.tobytes())
    del loaded, first
    gc.collect()
    assert values.tobytes() == expected
    # Writable: what is changed is what a save writes.
    values[0] = 1.5
    assert raw[0] == struct.unpack("<I", struct.pack("<f", 1.5))[0]


def test_nan_payloads_and_every_bit_pattern_kept_in_raw(write):
    words = [0x7FC00001, 0xFFFFFFFF, 0x00000001, 0x80000000, 0x7F800000]
    path = write("bits.smp", smp_bytes(4, len(words), [(1, "bits", struct.pack("<5I", *words))]))
    assert tessaweld.load(path).maps[0].raw.tolist() == words


def test_texts_keep_at_most_255_characters_and_8_bit_ones(write):
    long_name = "n" * 300
    path = write("texts.smp", smp_bytes(5, 1, [(1, long_name, [0.0])], surface="caf\xe9.srf"))
    with pytest.warns(tessaweld.TextWarning):
        loaded = tessaweld.load(path)
    assert loaded.maps[0].name == "n" * 255
    assert loaded.surface == "caf\xe9.srf"


def header(version=5, vertex_count=1, map_count=1):
    return struct.pack("<hih", version, vertex_count, map_count)


# Files that are no readable SMP file, laid out byte by byte, and the reason.
UNREADABLE = {
    "empty": (b"", "the file ends before its header and maps do"),
    "header cut": (header()[:5], "the file ends before its header and maps do"),
    "map record cut": (smp_bytes(5, 2, [(1, "a", [1.0, 2.0])])[:30], "the file ends before its header and maps do"),
    "values cut": (smp_bytes(5, 2, [(1, "a", [1.0, 2.0])])[:-1], "the file ends before its values do"),
    "negative map count": (header(map_count=-1) + b"\0", "a vertex count or a map count out of bounds"),
    "negative vertex count": (smp_bytes(5, 1, [(1, "a", [1.0])]).replace(header(), header(vertex_count=-5), 1),
                              "a vertex count or a map count out of bounds"),
    "version -1": (header(version=-1, map_count=0) + b"\0",
                   "its version field is -1, the mark of a file that could not be read"),
}


@pytest.mark.parametrize("name", UNREADABLE)
def test_unreadable_files_raise_format_error_with_the_tools_reason(write, name):
    data, reason = UNREADABLE[name]
    path = write("bad.smp", data)
    with pytest.raises(tessaweld.FormatError) as raised:
        tessaweld.load(path)
    assert isinstance(raised.value, ValueError)
    assert (raised.value.reason, raised.value.filename) == (reason, path)
    assert str(raised.value) == tool("info", path, check=False).stderr.decode().strip()[len("tessaweld: "):]


def test_system_failures_are_os_errors_with_errno_and_filename(tmp_path):
    missing = str(tmp_path / "missing.smp")
    with pytest.raises(FileNotFoundError) as raised:
        tessaweld.load(missing)
    assert (raised.value.errno, raised.value.filename) == (errno.ENOENT, missing)
    with pytest.raises(OSError) as raised:
        tessaweld.load(tmp_path)  # a folder, as an os.PathLike
    assert raised.value.errno and raised.value.filename == str(tmp_path)
    if os.geteuid() != 0:
        locked = tmp_path / "locked.smp"
        locked.write_bytes(smp_bytes(5, 1, [(1, "a", [1.0])]))
        locked.chmod(0)
        with pytest.raises(PermissionError):
            tessaweld.load(locked)


def non_finite_file(write):
    values = [1.0, float("nan"), float("inf"), -2.5, 0.1]
    maps = [(1, "mixed", values), (2, "none finite", [float("nan")] * 5), (3, "\xe9\x01\"\\", [0.0] * 5)]
    return write("stats.smp", smp_bytes(5, 5, maps))


@pytest.mark.parametrize("which", ["samples", "corpus", "non-finite"])
def test_info_is_the_dictionary_of_info_json(write, which):
    paths = {"samples": [os.path.join(SAMPLES, "left.smp")],
             "corpus": [p for p in READABLE if "corpus" in p],
             "non-finite": [non_finite_file(write)]}[which]
    for path in paths:
        expected = json.loads(tool("info", "--json", path).stdout)
        for m in expected["maps"]:
            m["position"] -= 1  # the tool counts maps from 1, Python from 0
        assert tessaweld.info(path) == expected, path
    if which == "non-finite":
        stats = tessaweld.info(paths[0])["maps"]
        assert stats[1]["minimum"] is None and stats[1]["notFinite"] == 5
        assert math.isclose(stats[0]["mean"], (1.0 - 2.5 + float(np.float32(0.1))) / 3)


def test_texts_longer_than_smp_keeps_are_cut_with_one_text_warning_per_file(tmp_path):
    nibabel = pytest.importorskip("nibabel")
    from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiMetaData
    long = str(tmp_path / "long.smp")
    with open(long, "wb") as f:
        f.write(smp_bytes(5, 3, [(1, "n" * 256, [1, 2, 3])], surface="s" * 300))
    short = str(tmp_path / "short.smp")
    with open(short, "wb") as f:
        f.write(smp_bytes(5, 2, [(1, "m", [4, 5])]))
    named = str(tmp_path / "named.func.gii")
    nibabel.save(GiftiImage(darrays=[GiftiDataArray(np.zeros(3, "<f4"), meta=GiftiMetaData({"Name": "g" * 300}))]), named)
    note = ": has 2 texts longer than the 255 characters an SMP file keeps, cut to that length"
    # What the tool says of the same file, in the same words.
    assert tool("merge", long, short, "-o", tmp_path / "t.smp").stderr.decode() == "tessaweld: " + long + note + "\n"
    calls = [
        ("load", lambda: tessaweld.load(long), [long + note]),
        ("merge, the file twice", lambda: tessaweld.merge([long, short, long], str(tmp_path / "m.smp"), force=True),
         [long + note]),
        ("split like it", lambda: tessaweld.split(str(tmp_path / "t.smp"), [str(tmp_path / "a.smp"),
                                                                          str(tmp_path / "b.smp")],
                                                  like=[long, short], force=True), [long + note]),
        ("import of a long array name", lambda: tessaweld.import_gifti(named),
         [named + ": has a text longer than the 255 characters an SMP file keeps, cut to that length"]),
    ]
    for what, call, expected in calls:
        with pytest.warns(tessaweld.TextWarning) as caught:
            call()
        assert [str(w.message) for w in caught] == expected, what
        assert caught[0].filename == __file__, what
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tessaweld.TextWarning)
        loaded = tessaweld.load(long)
    assert (len(loaded.surface), len(loaded.maps[0].name)) == (255, 255)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tessaweld.load(short)
        tessaweld.merge([short, short], str(tmp_path / "s.smp"))

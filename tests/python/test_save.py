"""save and new: the tool's save, byte for byte."""
import os
import stat
import struct
import threading

import numpy as np
import pytest

import tessaweld
from conftest import SAMPLES, corpus, corpus_files, smp, smp_bytes

READABLE = [path for path in corpus_files() if not path.endswith("vFFFF.smp")]


@pytest.mark.parametrize("path", READABLE, ids=os.path.basename)
def test_save_gives_back_the_file_byte_for_byte(tmp_path, path):
    written = tessaweld.load(path).save(tmp_path / "copy.bin")
    assert written == str(tmp_path / "copy.bin")  # the name as given
    # What the format holds: the texts' first 255 characters, nothing after the last map.
    expected = smp.read(path)
    for m in expected["maps"]:
        m["text1"], m["text2"] = m["text1"][:255], m["text2"][:255]
    expected["surface"] = expected["surface"][:255]
    assert open(written, "rb").read() == smp.encode(expected)


def test_changed_values_and_fields_are_saved(tmp_path):
    loaded = tessaweld.load(os.path.join(SAMPLES, "left.smp"))
    first = loaded.maps[0]
    first.values[:] = np.arange(loaded.vertex_count, dtype=np.float32)
    first.name, first.text1, first.word1 = "renamed", "other", b"WXYZ"
    loaded.surface = "merged.srf"
    back = smp.read(loaded.save(tmp_path / "changed.smp"))
    assert back["surface"] == "merged.srf"
    assert (back["maps"][0]["text2"], back["maps"][0]["text1"], back["maps"][0]["word1"]) == ("renamed", "other", b"WXYZ")
    assert back["maps"][0]["values"] == np.arange(loaded.vertex_count, dtype="<f4").tobytes()


@pytest.mark.parametrize("field, value, error", [
    ("name", "x" * 256, ValueError), ("name", "a\0b", ValueError), ("name", "\u0100", UnicodeEncodeError),
    ("word1", b"abc", ValueError), ("byte1", b"", ValueError),
])
def test_fields_that_no_file_can_hold_are_refused(field, value, error):
    m = tessaweld.load(corpus("v5-mixed.smp")).maps[0]
    before = getattr(m, field)
    with pytest.raises(error):
        setattr(m, field, value)
    assert getattr(m, field) == before


def test_no_replace_without_force(tmp_path):
    loaded = tessaweld.load(corpus("v3-type1.smp"))
    target = tmp_path / "taken.smp"
    target.write_bytes(b"keep")
    with pytest.raises(FileExistsError) as raised:
        loaded.save(target)
    assert raised.value.filename == str(target) and "force=True" in str(raised.value)
    assert target.read_bytes() == b"keep"
    assert os.listdir(tmp_path) == ["taken.smp"]  # no temporary file left
    loaded.save(target, force=True)
    assert target.read_bytes() == open(corpus("v3-type1.smp"), "rb").read()


def test_a_replace_keeps_the_link_and_the_mode(tmp_path):
    real = tmp_path / "real.smp"
    real.write_bytes(b"old")
    real.chmod(0o640)
    link = tmp_path / "link.smp"
    link.symlink_to(real.name)
    tessaweld.load(corpus("v4-mixed.smp")).save(link, force=True)
    assert link.is_symlink()
    assert real.read_bytes() == open(corpus("v4-mixed.smp"), "rb").read()
    assert stat.S_IMODE(real.stat().st_mode) == 0o640
    with pytest.raises(FileExistsError):
        tessaweld.load(corpus("v4-mixed.smp")).save(link)


def test_a_save_into_a_missing_folder_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        tessaweld.load(corpus("v3-type1.smp")).save(tmp_path / "no" / "such.smp")
    assert raised.value.filename == str(tmp_path / "no" / "such.smp")


def test_new_like_a_template_gives_the_template_back(tmp_path):
    template = tessaweld.load(os.path.join(SAMPLES, "right.smp"))
    made = tessaweld.new(template.vertex_count, [m.values for m in template.maps], like=template)
    assert made.path is None
    assert open(made.save(tmp_path / "made.smp"), "rb").read() == open(os.path.join(SAMPLES, "right.smp"), "rb").read()


def test_new_from_arrays_takes_floats_and_raw_words(tmp_path):
    raw = np.array([0x7FC00001, 1, 2], dtype=np.uint32)
    made = tessaweld.new(3, [[1, 2, 3], np.array([0.5, 1.5, 2.5]), raw])
    made.maps[1].name = "second"
    back = smp.read(made.save(tmp_path / "made.smp"))
    assert (back["version"], back["vertex_count"], back["surface"]) == (5, 3, "")
    assert [m["type"] for m in back["maps"]] == [1, 1, 1]
    assert back["maps"][0]["values"] == struct.pack("<3f", 1, 2, 3)
    assert back["maps"][1]["values"] == struct.pack("<3f", 0.5, 1.5, 2.5)
    assert back["maps"][1]["text2"] == "second"
    assert back["maps"][2]["values"] == raw.astype("<u4").tobytes()
    assert open(tessaweld.new(0, []).save(tmp_path / "empty.smp"), "rb").read() == struct.pack("<hih", 5, 0, 0) + b"\0"


@pytest.mark.parametrize("args, error", [
    ((2, [[1.0]]), ValueError),                         # too few values
    ((2, [[[1.0, 2.0]]]), ValueError),                  # two dimensions
    ((-1, []), ValueError),
    ((tessaweld.MAX_VERTEX_COUNT + 1, []), ValueError),
    ((1, [["a"]]), ValueError),
])
def test_new_refuses_what_no_file_can_hold(args, error):
    with pytest.raises(error):
        tessaweld.new(*args)


def test_new_needs_a_map_for_each_of_the_templates(write):
    template = tessaweld.load(write("two.smp", smp_bytes(5, 1, [(1, "a", [1.0]), (3, "b", [2.0])])))
    with pytest.raises(ValueError, match="template has 2 maps"):
        tessaweld.new(1, [[1.0]], like=template)


def test_two_threads_save_one_file_at_once(tmp_path):
    loaded = tessaweld.load(os.path.join(SAMPLES, "left.smp"))
    names = [[], []]

    def save(k):
        for i in range(20):
            names[k].append(loaded.save(tmp_path / ("%d-%d.smp" % (k, i))))

    threads = [threading.Thread(target=save, args=(k,)) for k in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    expected = open(os.path.join(SAMPLES, "left.smp"), "rb").read()
    assert sorted(os.listdir(tmp_path)) == sorted("%d-%d.smp" % (k, i) for k in range(2) for i in range(20))
    for name in names[0] + names[1]:
        assert open(name, "rb").read() == expected

"""Arguments as a Python user gives them: one path where a list belongs, an
int for one cut, paths with a zero byte, folders, wrong types and values out
of range. Each is refused with the exception Python's own functions raise,
before anything is written."""
import errno
import os
import pathlib

import numpy as np
import pytest

import tessaweld
from conftest import LEFT, RIGHT, read, smp, smp_bytes, tool

# One path where a list of paths belongs: its characters must not be taken
# for file names ("No such file or directory: 's'").
@pytest.mark.parametrize("call", [
    lambda t: tessaweld.merge(LEFT, t / "o.smp"),
    lambda t: tessaweld.merge(os.fsencode(LEFT), t / "o.smp"),
    lambda t: tessaweld.merge(pathlib.Path(LEFT), t / "o.smp"),
    lambda t: tessaweld.split(LEFT, str(t / "a.smp"), at=[10]),
    lambda t: tessaweld.split(LEFT, [t / "a.smp", t / "b.smp"], like=pathlib.Path(LEFT)),
], ids=["merge str", "merge bytes", "merge PathLike", "split outputs", "split like"])
def test_one_path_for_a_list_is_a_type_error(tmp_path, call):
    with pytest.raises(TypeError, match="takes a list of paths, not one path"):
        call(tmp_path)
    assert os.listdir(tmp_path) == []


def test_split_at_takes_one_cut_as_an_int(tmp_path):
    one = tessaweld.split(LEFT, [tmp_path / "a", tmp_path / "b"], at=4000 - 10)
    listed = tessaweld.split(LEFT, [tmp_path / "la", tmp_path / "lb"], at=[4000 - 10], force=True)
    assert [read(p) for p in one] == [read(p) for p in listed]
    assert [smp.read(p)["vertex_count"] for p in one] == [3990, 10]
    # numpy's integers are integers too.
    tessaweld.split(LEFT, [tmp_path / "na", tmp_path / "nb"], at=np.int64(3990))
    assert read(tmp_path / "na") == read(one[0])


# Wrong types are TypeErrors and values out of range ValueErrors, each with
# a sentence that names the argument.
@pytest.mark.parametrize("call, error, words", [
    (lambda t: tessaweld.merge(5, t / "o"), TypeError, "inputs takes a list of paths, not int"),
    (lambda t: tessaweld.merge([LEFT, 5], t / "o"), TypeError, "int"),
    (lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=[1.5]), TypeError, "at= takes an integer, not float"),
    (lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=True), TypeError, "at= takes an integer, not bool"),
    (lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=2 ** 70), ValueError, "at= is out of range"),
    (lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=-1), ValueError, "not -1"),
    (lambda t: tessaweld.new(1, [[1.0]], like=5), TypeError, "like= takes an SMPFile, not int"),
    (lambda t: tessaweld.new(1, [[1.0]], like=LEFT), TypeError, "like= takes an SMPFile, not str"),
    (lambda t: tessaweld.new(2, [np.array([1, 2j])]), TypeError, "complex values cannot be kept as 32-bit floats"),
    (lambda t: tessaweld.new(2, [[1.0, 2.0], [1 + 0j, 2]]), TypeError, "map 1: complex values"),
    (lambda t: tessaweld.new(-1, []), ValueError, "not -1"),
    (lambda t: tessaweld.new(2.0, []), TypeError, "vertex_count takes an integer, not float"),
    (lambda t: tessaweld.new(2, np.zeros(2, dtype=np.float32)[0]), TypeError, "maps takes a list of arrays"),
    (lambda t: tessaweld.new(2, "ab"), TypeError, "maps takes a list of arrays, one per map, not str"),
])
def test_wrong_types_and_values_out_of_range(tmp_path, call, error, words):
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert words in str(raised.value)
    assert not isinstance(raised.value, tessaweld.RefusedError)
    assert os.listdir(tmp_path) == []


# A zero byte in any path is refused as open() refuses it: ValueError,
# "embedded null byte", and nothing written, the file before it kept.
NUL_CALLS = {
    "load": lambda t: tessaweld.load(LEFT + "\0x"),
    "info": lambda t: tessaweld.info(LEFT.encode() + b"\0"),
    "save": lambda t: tessaweld.load(LEFT).save(str(t / "b.smp") + "\0.never", force=True),
    "merge input": lambda t: tessaweld.merge([LEFT, RIGHT + "\0"], t / "o.smp"),
    "merge output": lambda t: tessaweld.merge([LEFT, RIGHT], str(t / "b.smp") + "\0.never", force=True),
    "split merged": lambda t: tessaweld.split(LEFT + "\0", [t / "a", t / "c"], at=1),
    "split output": lambda t: tessaweld.split(LEFT, [t / "a", str(t / "b.smp") + "\0x"], at=1, force=True),
    "split like": lambda t: tessaweld.split(LEFT, [t / "a", t / "c"], like=[LEFT, RIGHT + "\0"]),
    "export_gifti": lambda t: tessaweld.export_gifti(LEFT, str(t / "b.smp") + "\0.func.gii", force=True),
    "export_cifti": lambda t: tessaweld.export_cifti([LEFT, RIGHT], str(t / "b.smp") + "\0.dscalar.nii",
                                                     structures=["CortexLeft", "CortexRight"], force=True),
    "import_gifti": lambda t: tessaweld.import_gifti(str(t / "b.smp") + "\0.func.gii"),
    "import_cifti": lambda t: tessaweld.import_cifti(str(t / "b.smp") + "\0.dscalar.nii"),
}


@pytest.mark.parametrize("name", NUL_CALLS)
def test_a_zero_byte_in_a_path_is_refused_as_open_refuses_it(tmp_path, name):
    kept = tmp_path / "b.smp"
    kept.write_bytes(b"keep")
    with pytest.raises(ValueError) as raised:
        NUL_CALLS[name](tmp_path)
    with pytest.raises(ValueError) as opened:
        open(str(kept) + "\0")
    assert str(raised.value) == str(opened.value) == "embedded null byte"
    assert os.listdir(tmp_path) == ["b.smp"] and kept.read_bytes() == b"keep"


@pytest.mark.parametrize("call", [tessaweld.load, tessaweld.info,
                                  lambda p: tessaweld.merge([LEFT, p], os.path.join(p, "o.smp"))])
def test_a_folder_is_is_a_directory_error(tmp_path, call):
    with pytest.raises(IsADirectoryError) as raised:
        call(str(tmp_path))
    assert raised.value.errno == errno.EISDIR and raised.value.filename == str(tmp_path)
    assert raised.value.strerror == tool("info", tmp_path, check=False).stderr.decode().strip().rsplit(": ", 1)[1]
    assert os.listdir(tmp_path) == []


def test_new_takes_a_one_map_template_for_every_map(tmp_path, write):
    one = write("one.smp", smp_bytes(4, 2, [(7, "tmpl", [0.0, 0.0])], surface="lh.srf"))
    made = tessaweld.new(2, [[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]], like=tessaweld.load(one))
    back = smp.read(made.save(tmp_path / "made.smp"))
    expected = smp.read(one)["maps"][0]
    assert (back["version"], back["surface"]) == (4, "lh.srf")
    assert len(back["maps"]) == 3
    for record, values in zip(back["maps"], ([1.0, 2.0], [3.0, 4.0], [5.0, 6.0])):
        assert {k: v for k, v in record.items() if k != "values"} == \
               {k: v for k, v in expected.items() if k != "values"}
        assert record["values"] == np.array(values, dtype="<f4").tobytes()


def test_positions_count_from_0_as_python_does(write):
    # Three maps of distinct types: the position of each is its list index.
    path = write("three.smp", smp_bytes(5, 1, [(1, "a", [0.0]), (2, "b", [0.0]), (4, "c", [0.0])]))
    loaded = tessaweld.load(path)
    for i, (m, shown) in enumerate(zip(loaded.maps, tessaweld.info(path)["maps"])):
        assert shown["position"] == i and shown["mapType"] == m.type
        assert repr(m).startswith("<tessaweld.SMPMap %d: type %d," % (i, m.type))
    with pytest.raises(ValueError, match="^map 2 has 2 values"):
        tessaweld.new(1, [[1.0], [2.0], [3.0, 4.0]])

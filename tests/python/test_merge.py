"""merge and split: the tool's bytes, the tool's refusals, and what a
streamed merge guards against."""
import os
import struct
import threading

import pytest

import tessaweld
from conftest import LEFT, RIGHT, corpus, read, smp_bytes, tool, tool_error

@pytest.mark.parametrize("inputs, surface", [
    ([LEFT, RIGHT], None),
    ([LEFT, RIGHT, LEFT], "both.srf"),
    ([corpus("v3-mixed.smp"), corpus("v3-mixed.smp")], None),
    ([corpus("vertexcount0.smp"), corpus("vertexcount0.smp")], None),
])
def test_merge_writes_the_tools_bytes(tmp_path, inputs, surface):
    written = tessaweld.merge(inputs, tmp_path / "py.out", surface=surface)
    assert written == str(tmp_path / "py.out")  # the name as given
    tool("merge", *inputs, "-o", tmp_path / "tool.smp", *(["--surface", surface] if surface else []))
    assert read(written) == read(tmp_path / "tool.smp")


def test_split_writes_the_tools_bytes_and_gives_the_inputs_back(tmp_path):
    merged = tessaweld.merge([LEFT, RIGHT], tmp_path / "both.smp")
    like = tessaweld.split(merged, [tmp_path / "l.smp", tmp_path / "r.smp"], like=[LEFT, RIGHT])
    assert (read(like[0]), read(like[1])) == (read(LEFT), read(RIGHT))
    at = tessaweld.split(merged, [tmp_path / "a", tmp_path / "b", tmp_path / "c"], at=[10, 4000])
    tool("split", merged, "-o", tmp_path / "ta", "-o", tmp_path / "tb", "-o", tmp_path / "tc", "--at", "10,4000")
    for name in "abc":
        assert read(tmp_path / name) == read(tmp_path / ("t" + name))
    assert at == [str(tmp_path / name) for name in "abc"]


def other_types():
    return smp_bytes(5, 4000, [(1, "a", [0.0] * 4000), (2, "b", [0.0] * 4000), (4, "c", [0.0] * 4000),
                               (4, "d", [0.0] * 4000)])


def huge_without_maps():
    # Vertex counts a file without maps can claim: no value block to hold.
    return struct.pack("<hih", 5, 300000000, 0) + b"\0"


# Merges and splits the rules refuse: the files laid out, the call, the
# tool's command line, and the RefusedError's fields.
REFUSALS = {
    "map count": (lambda w: tessaweld.merge([LEFT, corpus("v3-mixed.smp")], w("out.smp")),
                  lambda w: ["merge", LEFT, corpus("v3-mixed.smp"), "-o", w("out.smp")],
                  {"kind": "mapCount", "input": 1, "map_counts": (4, 3)}),
    "map type": (lambda w: tessaweld.merge([LEFT, RIGHT, w("types.smp", other_types())], w("out.smp")),
                 lambda w: ["merge", LEFT, RIGHT, w("types.smp", other_types()), "-o", w("out.smp")],
                 {"kind": "mapType", "input": 2, "position": 2, "types": (3, 4)}),
    "too many vertices": (
        lambda w: tessaweld.merge([w("huge.smp", huge_without_maps())] * 2, w("out.smp")),
        lambda w: ["merge", w("huge.smp", huge_without_maps()), w("huge.smp", huge_without_maps()), "-o",
                   w("out.smp")],
        {"kind": "tooManyVertices", "vertex_sum": 600000000}),
    "parts too large": (lambda w: tessaweld.split(LEFT, [w("a"), w("b")], at=[4001]),
                        lambda w: ["split", LEFT, "-o", w("a"), "-o", w("b"), "--at", "4001"],
                        {"kind": "partsTooLarge", "vertex_sum": 4001}),
    "parts differ": (lambda w: tessaweld.split(LEFT, [w("a"), w("b")], like=[LEFT, RIGHT]),
                     lambda w: ["split", LEFT, "-o", w("a"), "-o", w("b"), "--like", LEFT, RIGHT],
                     {"kind": "partsDiffer", "vertex_sum": 7800}),
    "template types": (lambda w: tessaweld.split(LEFT, [w("a"), w("b")], like=[RIGHT, w("t.smp", other_types())]),
                       lambda w: ["split", LEFT, "-o", w("a"), "-o", w("b"), "--like", RIGHT,
                                  w("t.smp", other_types())],
                       {"kind": "mapType", "input": 2, "position": 2}),
}


# The fields that each kind of refusal fills.
KIND_FIELDS = {"mapCount": ("input", "map_counts"), "mapType": ("input", "position", "types"), "tooManyVertices": ("vertex_sum",),
               "partsTooLarge": ("vertex_sum",), "partsDiffer": ("vertex_sum",)}


@pytest.mark.parametrize("name", REFUSALS)
def test_refusals_raise_refused_error_with_the_tools_sentence(tmp_path, name):
    call, command, fields = REFUSALS[name]
    made = set()

    def w(file_name, data=None):
        path = tmp_path / file_name
        if data is not None:
            path.write_bytes(data)
            made.add(file_name)
        return str(path)

    with pytest.raises(tessaweld.RefusedError) as raised:
        call(w)
    assert isinstance(raised.value, ValueError)
    for field, value in fields.items():
        assert getattr(raised.value, field) == value, field
    # The fields of other kinds mean nothing here: None.
    for unset in set().union(*KIND_FIELDS.values()) - set(KIND_FIELDS[fields["kind"]]):
        assert getattr(raised.value, unset) is None, unset
    assert str(raised.value) == tool_error(*command(w))
    assert set(os.listdir(tmp_path)) == made  # no output, no temporary file


def test_outputs_taken_and_inputs_missing_are_os_errors(tmp_path):
    taken = tmp_path / "taken.smp"
    taken.write_bytes(b"keep")
    with pytest.raises(FileExistsError) as raised:
        tessaweld.merge([LEFT, RIGHT], taken)
    assert raised.value.filename == str(taken) and taken.read_bytes() == b"keep"
    with pytest.raises(FileExistsError):
        tessaweld.split(LEFT, [tmp_path / "free", taken], at=[1])
    assert sorted(os.listdir(tmp_path)) == ["taken.smp"]
    with pytest.raises(FileNotFoundError) as raised:
        tessaweld.merge([LEFT, tmp_path / "missing.smp"], tmp_path / "out")
    assert raised.value.filename == str(tmp_path / "missing.smp")
    assert sorted(os.listdir(tmp_path)) == ["taken.smp"]
    # With force the output may be an input.
    both = tmp_path / "both.smp"
    both.write_bytes(read(LEFT))
    tessaweld.merge([both, RIGHT], both, force=True)
    tool("merge", LEFT, RIGHT, "-o", tmp_path / "tool.smp")
    assert read(both) == read(tmp_path / "tool.smp")


@pytest.mark.parametrize("call", [
    lambda t: tessaweld.merge([LEFT], t / "o"),
    lambda t: tessaweld.merge([LEFT, RIGHT], t / "o", surface="s" * 256),
    lambda t: tessaweld.split(LEFT, [t / "a"], at=[]),
    lambda t: tessaweld.split(LEFT, [t / "a", t / "b"]),
    lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=[1], like=[LEFT, RIGHT]),
    lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=[1, 2]),
    lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], at=[-1]),
    lambda t: tessaweld.split(LEFT, [t / "a", t / "b"], like=[LEFT]),
])
def test_wrong_arguments_are_value_errors_before_anything_is_read(tmp_path, call):
    with pytest.raises(ValueError) as raised:
        call(tmp_path)
    assert not isinstance(raised.value, tessaweld.RefusedError)
    assert os.listdir(tmp_path) == []


def big_input(path, vertex_count=4 << 20):
    """A file of one map of vertex_count values (16 MiB by default)."""
    # The map record laid out for no values, then the values in pieces.
    data = smp_bytes(5, 0, [(1, "big", b"")])
    with open(path, "wb") as f:
        f.write(struct.pack("<hih", 5, vertex_count, 1) + data[8:])
        piece = bytes(range(256)) * 4096
        for _ in range(vertex_count * 4 // len(piece)):
            f.write(piece)
    return str(path)


def test_an_input_that_changes_while_a_merge_runs_is_refused(tmp_path):
    first = big_input(tmp_path / "first.smp")
    second = big_input(tmp_path / "second.smp")
    done = threading.Event()

    def touch():
        stamp = 1_000_000_000_000_000_000
        while not done.is_set():
            stamp += 1000
            os.utime(second, ns=(stamp, stamp))

    toucher = threading.Thread(target=touch)
    toucher.start()
    try:
        with pytest.raises(tessaweld.RefusedError) as raised:
            tessaweld.merge([first, second], tmp_path / "out.smp")
    finally:
        done.set()
        toucher.join()
    assert raised.value.kind == "inputChanged" and raised.value.input == 1
    assert str(raised.value) == second + ": the file changed while it was being read"
    assert sorted(os.listdir(tmp_path)) == ["first.smp", "second.smp"]


def test_two_threads_merge_at_once(tmp_path):
    inputs = [big_input(tmp_path / "a.smp"), big_input(tmp_path / "b.smp")]
    results, errors = {}, []

    def run(name, files):
        try:
            results[name] = tessaweld.merge(files, tmp_path / name)
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=run, args=("ab.smp", inputs)),
               threading.Thread(target=run, args=("ba.smp", inputs[::-1])),
               threading.Thread(target=run, args=("aa.smp", [inputs[0]] * 3))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    for name, files in [("ab.smp", inputs), ("ba.smp", inputs[::-1]), ("aa.smp", [inputs[0]] * 3)]:
        tool("merge", *files, "-o", tmp_path / ("tool-" + name))
        assert read(results[name]) == read(tmp_path / ("tool-" + name)), name

"""No input file crashes the interpreter, and the maps read back by nibabel."""
import os
import random
import subprocess
import sys

import numpy as np
import pytest

import tessaweld
from conftest import SAMPLES, corpus_files

# Run in a child process, so that a crash fails this test rather than ending
# the test run: loads every mutation of the corpus and prints one line per
# file, the outcome's class.
CHILD = r"""
import sys, tessaweld
for path in sys.argv[1:]:
    try:
        smp = tessaweld.load(path)
        for m in smp.maps:
            m.values.sum(); m.raw[-1:]; m.name; m.text1; m.type_three_words
        smp.save(path + ".saved", force=True)
        outcome = "loaded"
    except (tessaweld.FormatError, OSError, MemoryError) as error:
        outcome = type(error).__name__
    print(outcome, flush=True)
"""


def mutations(data, rng):
    """Every cut of data, and flipped, set and inserted bytes."""
    for length in range(len(data)):
        yield data[:length]
    for _ in range(200):
        changed = bytearray(data)
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(len(changed))
            kind = rng.randrange(3)
            if kind == 0:
                changed[at] ^= 1 << rng.randrange(8)
            elif kind == 1:
                changed[at] = rng.choice([0, 0x7F, 0x80, 0xFF])
            else:
                changed[at:at] = bytes([rng.randrange(256)])
        yield bytes(changed)


def test_no_file_of_the_corpus_mutated_crashes_load(tmp_path):
    rng = random.Random(27)
    paths = []
    for source in corpus_files():
        with open(source, "rb") as f:
            data = f.read()
        for k, mutated in enumerate(mutations(data, rng)):
            path = tmp_path / ("%s-%d.smp" % (os.path.basename(source), k))
            path.write_bytes(mutated)
            paths.append(str(path))
    result = subprocess.run([sys.executable, "-c", CHILD, *paths], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr[-2000:]
    outcomes = result.stdout.split()
    assert len(outcomes) == len(paths)
    assert set(outcomes) <= {"loaded", "FormatError", "OSError", "MemoryError"}
    assert "loaded" in outcomes and "FormatError" in outcomes


def test_to_nibabel_is_read_back_by_nibabel(tmp_path):
    nibabel = pytest.importorskip("nibabel")
    smp = tessaweld.load(os.path.join(SAMPLES, "left.smp"))
    image = smp.to_nibabel(structure="CortexLeft")
    path = str(tmp_path / "left.func.gii")
    nibabel.save(image, path)
    back = nibabel.load(path)
    assert back.meta["AnatomicalStructurePrimary"] == "CortexLeft"
    assert len(back.darrays) == len(smp.maps)
    for array, m in zip(back.darrays, smp.maps):
        assert array.data.dtype == np.float32
        assert array.data.tobytes() == m.values.tobytes()
        assert array.meta["Name"] == m.name


def test_to_nibabel_says_that_it_needs_nibabel(monkeypatch):
    monkeypatch.setitem(sys.modules, "nibabel", None)
    monkeypatch.setitem(sys.modules, "nibabel.gifti", None)
    with pytest.raises(ImportError, match="needs nibabel"):
        tessaweld.load(os.path.join(SAMPLES, "left.smp")).to_nibabel()

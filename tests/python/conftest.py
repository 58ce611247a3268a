"""What the tests of the Python module share: the independent reader
scripts/smp.py, the fuzz corpus, the tool, and files laid out byte by byte."""
import os
import struct
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import smp  # noqa: E402  (the independent reader and writer)

CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SAMPLES = os.path.join(ROOT, "samples")
LEFT = os.path.join(SAMPLES, "left.smp")
RIGHT = os.path.join(SAMPLES, "right.smp")


def read(path):
    """The bytes of the file at path."""
    with open(path, "rb") as f:
        return f.read()


def corpus(name):
    return os.path.join(CORPUS, name)


def corpus_files():
    return sorted(os.path.join(CORPUS, name) for name in os.listdir(CORPUS))


def tool(*args, check=True):
    """Runs the command-line tool; its completed process. A tool built with
    the sanitizers has their runtime in it: the one given to Python stays out."""
    environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    result = subprocess.run([os.environ["TESSAWELD_TOOL"], *map(str, args)], capture_output=True, env=environment)
    if check:
        assert result.returncode == 0, result.stderr.decode()
    return result


def tool_error(*args):
    """The tool's one-line refusal, without its "tessaweld: " prefix."""
    result = tool(*args, check=False)
    assert result.returncode == 1
    line = result.stderr.decode("utf-8", "surrogateescape").strip()
    assert line.startswith("tessaweld: ")
    return line[len("tessaweld: "):]


def smp_bytes(version, vertex_count, maps, surface="s.srf"):
    """An SMP file laid out by scripts/smp.py. maps: (type, name, values as
    bytes or a list of float32), with every opaque field set to bytes that
    tell its map and field."""
    records = []
    for index, (map_type, name, values) in enumerate(maps):
        if not isinstance(values, bytes):
            values = struct.pack("<%df" % len(values), *values)
        record = {"type": map_type, "text1": "t%d" % index, "text2": name, "values": values}
        for number, (field, width, _, _) in enumerate(smp.MAP_FIELDS):
            if width != smp.TEXT:
                record[field] = bytes([(0x30 + 17 * index + number) & 0xFF]) * width
        records.append(record)
    return smp.encode({"version": version, "vertex_count": vertex_count, "surface": surface, "maps": records})


@pytest.fixture
def write(tmp_path):
    """write(name, data): a file of these bytes in the test's folder; its path."""
    def write(name, data):
        path = tmp_path / name
        path.write_bytes(data)
        return str(path)
    return write

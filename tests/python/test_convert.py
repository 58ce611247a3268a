"""GIFTI and CIFTI-2 from Python: the tool's bytes, what nibabel reads back,
files nibabel wrote, the exceptions, and a machine without the format
libraries."""
import os
import shutil
import subprocess
import sys
import threading

import numpy as np
import pytest

import tessaweld
from conftest import SAMPLES, corpus, tool, tool_error

nib = pytest.importorskip("nibabel")
from nibabel import cifti2  # noqa: E402
from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiMetaData  # noqa: E402

LEFT = os.path.join(SAMPLES, "left.smp")
RIGHT = os.path.join(SAMPLES, "right.smp")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gifti_words(path):
    """The arrays of a GIFTI file as nibabel reads them, as raw words."""
    return [np.atleast_1d(np.asarray(a.data)).astype("<f4", copy=False).view("<u4") for a in nib.load(str(path)).darrays]


@pytest.mark.parametrize("name", ["v3-type3.smp", "v4-mixed.smp", "v5-mixed.smp", "text255.smp", "mapcount0.smp",
                                  "vertexcount0.smp"])
@pytest.mark.parametrize("encoding", ["gzip", "base64", "ascii"])
def test_gifti_round_trip_is_the_tools_and_nibabel_reads_every_bit(tmp_path, name, encoding):
    source = corpus(name)
    ours = tessaweld.export_gifti(source, tmp_path / "py.func.gii", encoding=encoding, structure="CortexLeft")
    assert ours == str(tmp_path / "py.func.gii")
    tool("export", source, "-o", tmp_path / "tool.func.gii", "--encoding", encoding, "--structure", "CortexLeft")
    assert read(ours) == read(tmp_path / "tool.func.gii")
    smp = tessaweld.load(source)
    if smp.maps and smp.vertex_count:
        assert [list(w) for w in gifti_words(ours)] == [list(m.raw) for m in smp.maps]
    back = tessaweld.import_gifti(ours)
    assert read(back.save(tmp_path / "back.smp")) == read(source)


def test_an_edited_file_exports_as_edited(tmp_path):
    smp = tessaweld.load(LEFT)
    smp.maps[1].values[:] = np.float32(-0.0)
    smp.maps[1].name = "edited"
    tessaweld.export_gifti(smp, tmp_path / "e.func.gii")
    image = nib.load(str(tmp_path / "e.func.gii"))
    assert image.darrays[1].meta["Name"] == "edited"
    assert set(gifti_words(tmp_path / "e.func.gii")[1]) == {0x80000000}


def test_cifti_is_the_tools_and_nibabel_reads_it(tmp_path):
    ours = tessaweld.export_cifti([LEFT, RIGHT], tmp_path / "py.dscalar.nii")
    tool("export", LEFT, RIGHT, "-o", tmp_path / "tool.dscalar.nii")
    assert read(ours) == read(tmp_path / "tool.dscalar.nii")
    image = nib.load(ours)
    left, right = tessaweld.load(LEFT), tessaweld.load(RIGHT)
    data = np.asarray(image.get_fdata(dtype=np.float32)).view("<u4")
    assert data.shape == (len(left.maps), left.vertex_count + right.vertex_count)
    for i, (a, b) in enumerate(zip(left.maps, right.maps)):
        assert (data[i] == np.concatenate([a.raw, b.raw])).all()
    models = list(image.header.get_axis(1).iter_structures())
    assert [name for name, _, _ in models] == ["CIFTI_STRUCTURE_CORTEX_LEFT", "CIFTI_STRUCTURE_CORTEX_RIGHT"]

    parts = tessaweld.import_cifti(ours)
    assert [read(p.save(tmp_path / n)) for p, n in zip(parts, ["l.smp", "r.smp"])] == [read(LEFT), read(RIGHT)]
    merged = tessaweld.import_cifti(ours, merge=True)
    tool("merge", LEFT, RIGHT, "-o", tmp_path / "both.smp")
    assert read(merged.save(tmp_path / "m.smp")) == read(tmp_path / "both.smp")

    cut = tessaweld.export_cifti(tmp_path / "both.smp", tmp_path / "cut.dscalar.nii", at=left.vertex_count,
                                 structures=["CortexLeft", "CortexRight"])
    tool("export", tmp_path / "both.smp", "-o", tmp_path / "tcut.dscalar.nii", "--at", left.vertex_count)
    assert read(cut) == read(tmp_path / "tcut.dscalar.nii")


def test_files_that_nibabel_wrote_import_with_a_template_or_the_defaults(tmp_path):
    ints = np.array([0, -7, 2**24, 5], dtype=np.int32)
    floats = np.array([np.nan, np.inf, -0.0, 1e-45], dtype=np.float32)
    image = GiftiImage(meta=GiftiMetaData({"AnatomicalStructurePrimary": "CortexLeft"}))
    for data, name in [(ints, "thickness"), (floats, "curv")]:
        image.add_gifti_data_array(GiftiDataArray(data, intent="NIFTI_INTENT_NONE",
                                                  meta=GiftiMetaData({"Name": name})))
    path = str(tmp_path / "n.func.gii")
    nib.save(image, path)

    plain = tessaweld.import_gifti(path, type=4)
    assert (plain.version, plain.vertex_count, [m.type for m in plain.maps]) == (5, 4, [4, 4])
    assert [m.name for m in plain.maps] == ["thickness", "curv"]
    assert list(plain.maps[0].values) == [0.0, -7.0, 16777216.0, 5.0]
    assert list(plain.maps[1].raw) == list(floats.view("<u4"))

    template = tessaweld.new(4, [np.zeros(4)], like=None)
    template.version = 4
    template.maps[0].type = 3
    template.maps[0].type_three_words = bytes(range(1, 17))
    liked = tessaweld.import_gifti(path, like=template)
    assert liked.version == 4
    assert [(m.type, m.type_three_words) for m in liked.maps] == [(3, bytes(range(1, 17)))] * 2


def nibabel_dscalar(path, counts):
    """A dense-scalar file of one map over cortex models of these vertex counts."""
    axis = None
    names = ["CortexLeft", "CortexRight"]
    for name, count in zip(names, counts):
        model = cifti2.BrainModelAxis.from_mask(np.ones(count, bool), name=name)
        axis = model if axis is None else axis + model
    scalars = cifti2.ScalarAxis(["m"])
    data = np.arange(sum(counts), dtype=np.float32)[None, :]
    nib.save(cifti2.Cifti2Image(data, header=(scalars, axis)), path)
    return path


def test_exceptions_carry_the_tools_sentences_and_fields(tmp_path, write):
    not_gifti = write("x.gii", b"<?xml version='1.0'?><NotGifti/>")
    with pytest.raises(tessaweld.FormatError) as refused:
        tessaweld.import_gifti(not_gifti)
    assert str(refused.value) == tool_error("import", not_gifti, "-o", tmp_path / "x.smp")
    assert refused.value.filename == not_gifti

    with pytest.raises(FileNotFoundError) as missing:
        tessaweld.import_cifti(tmp_path / "none.dscalar.nii")
    assert missing.value.filename == str(tmp_path / "none.dscalar.nii")

    taken = write("taken.func.gii", b"mine")
    with pytest.raises(FileExistsError):
        tessaweld.export_gifti(LEFT, taken)
    assert read(taken) == b"mine"
    tessaweld.export_gifti(LEFT, taken, force=True)
    assert len(gifti_words(taken)) == 4

    three = nibabel_dscalar(str(tmp_path / "n.dscalar.nii"), [3, 2])
    with pytest.raises(ValueError, match="template has 2 maps, the file 1"):
        tessaweld.import_cifti(three, like=tessaweld.new(3, [np.zeros(3), np.zeros(3)]))

    for call, words in [
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", encoding="zip"), "encoding= takes"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", intent="SHAPE"), "no NIFTI_INTENT_ name"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", structure="Elbow"), "no structure"),
        (lambda: tessaweld.export_cifti([LEFT, RIGHT, LEFT], tmp_path / "a.nii"), "names 0 for 3 surface models"),
        (lambda: tessaweld.export_cifti(LEFT, tmp_path / "a.nii", at=4000), "leaves no vertex"),
        (lambda: tessaweld.export_cifti([LEFT, corpus("v3-mixed.smp")], tmp_path / "a.nii"), "same maps for all"),
    ]:
        with pytest.raises(ValueError, match=words):
            call()
    assert not [name for name in os.listdir(tmp_path) if name.startswith("a.")]


def test_the_models_of_a_file_nibabel_wrote(tmp_path):
    path = nibabel_dscalar(str(tmp_path / "n.dscalar.nii"), [3, 2])
    left, right = tessaweld.import_cifti(path)
    assert (left.vertex_count, right.vertex_count) == (3, 2)
    assert list(left.maps[0].values) + list(right.maps[0].values) == [0.0, 1.0, 2.0, 3.0, 4.0]
    assert tessaweld.import_cifti(path, merge=True).vertex_count == 5


# The module's shared libraries, hidden for one child process by mounting
# an empty file over each, in a mount namespace of its own.
HIDDEN = ["libgiftiio.so.0", "libnifti2.so.2"]

WITHOUT_LIBRARIES = """
import sys, tessaweld
left = tessaweld.load(sys.argv[1])
print(tessaweld.export_gifti(left, sys.argv[2]))
print("read back:", len(tessaweld.import_gifti(sys.argv[2]).maps) == len(left.maps))
for call in (lambda: tessaweld.export_cifti(left, sys.argv[3], at=10),
             lambda: tessaweld.import_cifti(sys.argv[3])):
    try:
        call()
    except ImportError as error:
        print("ImportError:", error)
"""


def library_file(name):
    found = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in found.splitlines():
        if line.strip().startswith(name + " ") and "x86-64" in line:
            return os.path.realpath(line.split("=>")[1].strip())
    return None


def test_without_the_format_libraries_only_what_needs_them_fails(tmp_path):
    files = [library_file(name) for name in HIDDEN]
    if os.geteuid() != 0 or not shutil.which("unshare") or None in files:
        pytest.skip("needs root, unshare and both libraries to hide them")
    script = tmp_path / "without.py"
    script.write_text(WITHOUT_LIBRARIES)
    mounts = " && ".join("mount --bind /dev/null %s" % f for f in files)
    command = 'set -e; %s; exec "$@"' % mounts
    result = subprocess.run(["unshare", "--mount", "sh", "-c", command, "sh", sys.executable, str(script), LEFT,
                             str(tmp_path / "l.func.gii"), str(tmp_path / "c.dscalar.nii")],
                            capture_output=True, text=True)
    if result.returncode != 0 and "mount" in result.stderr:
        pytest.skip("mounts cannot be made here: " + result.stderr.strip())
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == str(tmp_path / "l.func.gii")
    assert len(lines) == 4
    # GIFTI needs no library of its own: only expat and zlib, which Python has.
    assert lines[1] == "read back: True"
    for line, package in zip(lines[2:], ["libnifti2-2", "libnifti2-2"]):
        assert line.startswith("ImportError: the ") and line.endswith("install Debian's " + package), line
    assert not (tmp_path / "c.dscalar.nii").exists()


def test_imports_on_several_threads_at_once_each_get_their_own_file(tmp_path):
    giftis = []
    for i, encoding in enumerate(["GIFTI_ENCODING_ASCII", "GIFTI_ENCODING_B64BIN", "GIFTI_ENCODING_B64GZ"]):
        image = GiftiImage()
        for k in range(3):
            data = np.arange(100 + 10 * i, dtype=np.float32) * (k + 1)
            image.add_gifti_data_array(GiftiDataArray(data, encoding=encoding, meta=GiftiMetaData({"Name": str(k)})))
        giftis.append(str(tmp_path / ("%d.func.gii" % i)))
        nib.save(image, giftis[-1])
    niftis = [nibabel_dscalar(str(tmp_path / ("%d.dscalar.nii" % i)), counts) for i, counts in enumerate([[3, 2], [7]])]
    alone = {path: [m.raw.copy() for m in tessaweld.import_gifti(path).maps] for path in giftis}
    alone.update({path: [m.raw.copy() for m in tessaweld.import_cifti(path, merge=True).maps] for path in niftis})
    wrong = []

    def work(k):
        for n in range(30):
            path = giftis[(k + n) % len(giftis)]
            got = tessaweld.import_gifti(path)
            path2 = niftis[(k + n) % len(niftis)]
            got2 = tessaweld.import_cifti(path2, merge=True)
            for p, smp in [(path, got), (path2, got2)]:
                if [list(m.raw) for m in smp.maps] != [list(r) for r in alone[p]]:
                    wrong.append(p)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert wrong == []

"""GIFTI and CIFTI-2 from Python: the tool's bytes, what nibabel reads back,
files nibabel wrote, the exceptions, and a machine without the format
libraries."""
import os
import shutil
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import tessaweld
from conftest import LEFT, RIGHT, corpus, read, tool, tool_error

nib = pytest.importorskip("nibabel")
from nibabel import cifti2  # noqa: E402
from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiMetaData  # noqa: E402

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
    tool("export", tmp_path / "both.smp", "-o", tmp_path / "tcut.dscalar.nii", "--at", left.vertex_count,
         "--structure", "CortexLeft", "--structure", "CortexRight")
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
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", intent="SHAPE"), "'SHAPE' is no NIfTI intent name"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", intent="NIFTI_INTENT_BOGUS"), "no NIfTI intent"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", intent="NIFTI_INTENT_POINTSET"),
         "^NIFTI_INTENT_POINTSET marks the coordinates of a surface's vertices"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", intent="NIFTI_INTENT_LABEL"), "label keys"),
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.gii", structure="Elbow"), "no structure"),
        (lambda: tessaweld.export_cifti([LEFT, RIGHT, LEFT], tmp_path / "a.nii", structures=["CortexLeft"]),
         "names 1 for 3 surface models"),
        (lambda: tessaweld.export_cifti([LEFT, RIGHT, LEFT], tmp_path / "a.nii"), "two surface models for CortexLeft"),
        (lambda: tessaweld.export_cifti(LEFT, tmp_path / "a.nii", at=4000, structures=["CortexLeft", "CortexRight"]),
         "leaves no vertex"),
        (lambda: tessaweld.export_cifti(LEFT, tmp_path / "a.nii", at=10),
         "cannot tell the structures of the two surface models it is cut into: give both in structures="),
        (lambda: tessaweld.export_cifti([LEFT, corpus("v3-mixed.smp")], tmp_path / "a.nii",
                                        structures=["CortexLeft", "CortexRight"]), "same maps for all"),
        # The output's name chooses the format, as the tool's does.
        (lambda: tessaweld.export_gifti(LEFT, tmp_path / "a.nii"), "a.nii: the name of a GIFTI file ends in .gii"),
        (lambda: tessaweld.export_cifti([LEFT, RIGHT], tmp_path / "a.func.gii"),
         "a.func.gii: the name of a CIFTI-2 file ends in .nii"),
        (lambda: tessaweld.export_cifti([LEFT, RIGHT], tmp_path / "a.dscalar"), "ends in .nii, and this one does not"),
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


def test_values_of_other_types_are_rounded_with_a_warning_that_counts_them(tmp_path):
    doubles = np.array([0.1, 2.0, 1 / 3, -0.0, np.nan], dtype="<f8")
    path = str(tmp_path / "d.func.gii")
    nib.save(GiftiImage(darrays=[GiftiDataArray(doubles, datatype="NIFTI_TYPE_FLOAT64")]), path)
    with pytest.warns(tessaweld.RoundingWarning) as caught:
        read = tessaweld.import_gifti(path)
    assert [str(w.message) for w in caught] == [path + ": 2 values were rounded to the nearest 32-bit float"]
    assert read.maps[0].values.tobytes() == doubles.astype("<f4").tobytes()
    exact = str(tmp_path / "e.func.gii")
    nib.save(GiftiImage(darrays=[GiftiDataArray(doubles[1:2], datatype="NIFTI_TYPE_FLOAT64")]), exact)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tessaweld.import_gifti(exact)


def test_labels_and_external_data_outside_the_folder_only_when_asked(tmp_path):
    from nibabel.gifti import GiftiLabel, GiftiLabelTable
    image = GiftiImage()
    table = GiftiLabelTable()
    for key, name in ((0, "unknown"), (3, "motor")):
        label = GiftiLabel(key=key, red=1, green=0, blue=0, alpha=1)
        label.label = name
        table.labels.append(label)
    image.labeltable = table
    keys = np.array([0, 3, 3, 0], dtype=np.int32)
    image.add_gifti_data_array(GiftiDataArray(keys, intent="NIFTI_INTENT_LABEL", datatype="NIFTI_TYPE_INT32"))
    labels = str(tmp_path / "x.label.gii")
    nib.save(image, labels)
    with pytest.raises(tessaweld.FormatError, match="whose names and colours an SMP file cannot keep: label_keys=True"):
        tessaweld.import_gifti(labels)
    assert tessaweld.import_gifti(labels, label_keys=True).maps[0].values.tolist() == [0, 3, 3, 0]

    values = np.array([1.5, -2.0, 0.25], dtype="<f4")
    (tmp_path / "data.bin").write_bytes(values.tobytes())
    (tmp_path / "gii").mkdir()
    outside = tmp_path / "gii" / "outside.gii"
    outside.write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<GIFTI Version="1.0" NumberOfDataArrays="1">\n'
        '<DataArray Intent="NIFTI_INTENT_NONE" DataType="NIFTI_TYPE_FLOAT32" ArrayIndexingOrder="RowMajorOrder" '
        'Dimensionality="1" Dim0="3" Encoding="ExternalFileBinary" Endian="LittleEndian" '
        'ExternalFileName="../data.bin" ExternalFileOffset="0"><Data></Data></DataArray>\n</GIFTI>\n')
    with pytest.raises(tessaweld.FormatError, match="outside its own folder.*allow_external_anywhere=True"):
        tessaweld.import_gifti(outside)
    assert tessaweld.import_gifti(outside, allow_external_anywhere=True).maps[0].values.tolist() == values.tolist()


def test_imports_read_a_fifo_as_the_file(tmp_path):
    # load() opens regular files only; the imports read a pipe as it comes.
    gifti = tessaweld.export_gifti(LEFT, tmp_path / "l.func.gii")
    cifti = tessaweld.export_cifti([LEFT, RIGHT], tmp_path / "b.dscalar.nii")
    for made, read in ((gifti, lambda p: [tessaweld.import_gifti(p)]),
                       (cifti, lambda p: tessaweld.import_cifti(p)),
                       (cifti, lambda p: [tessaweld.import_cifti(p, merge=True)])):
        fifo = tmp_path / "fifo"
        os.mkfifo(fifo)
        data = open(made, "rb").read()
        writer = threading.Thread(target=lambda: open(fifo, "wb").write(data))
        writer.start()
        got = read(fifo)
        writer.join()
        os.remove(fifo)
        assert [[m.raw.tobytes() for m in f.maps] for f in got] == [[m.raw.tobytes() for m in f.maps]
                                                                    for f in read(made)]


# The field's GIFTI and NIfTI-2 libraries, where the system has them, hidden
# for one child process by mounting an empty file over each, in a mount
# namespace of its own: the conversions need neither.
HIDDEN = ["libgiftiio.so.0", "libnifti2.so.2"]

WITHOUT_LIBRARIES = """
import sys, tessaweld
left = tessaweld.load(sys.argv[1])
print(tessaweld.export_gifti(left, sys.argv[2]))
print("read back:", len(tessaweld.import_gifti(sys.argv[2]).maps) == len(left.maps))
print(tessaweld.export_cifti(left, sys.argv[3], at=10, structures=["CortexLeft", "CortexRight"]))
print([f.vertex_count for f in tessaweld.import_cifti(sys.argv[3])])
"""


def library_file(name):
    found = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True).stdout
    for line in found.splitlines():
        if line.strip().startswith(name + " ") and "x86-64" in line:
            return os.path.realpath(line.split("=>")[1].strip())
    return None


def test_every_conversion_works_without_the_fields_format_libraries(tmp_path):
    files = [f for f in (library_file(name) for name in HIDDEN) if f]
    if os.geteuid() != 0 or not shutil.which("unshare") or not files:
        pytest.skip("needs root, unshare and a library to hide")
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
    assert "StructureWarning" in result.stderr
    assert lines[0] == str(tmp_path / "l.func.gii")
    assert len(lines) == 4
    # Neither GIFTI nor CIFTI-2 needs a library of its own: only expat and
    # zlib, which Python has.
    assert lines[1] == "read back: True"
    assert lines[2] == str(tmp_path / "c.dscalar.nii")
    assert lines[3] == "[10, %d]" % (tessaweld.load(LEFT).vertex_count - 10)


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


def surfaced(write, name, surface):
    """A copy of the left sample under another surface file name."""
    smp = tessaweld.load(LEFT)
    smp.surface = surface
    return smp.save(write(name, b""), force=True)


def test_structures_come_from_the_surface_file_name_with_a_warning(tmp_path, write):
    right = surfaced(write, "r.smp", "sub01_RH.white.srf")
    unsure = surfaced(write, "u.smp", "lh_rh.srf")
    with pytest.warns(tessaweld.StructureWarning) as caught:
        tessaweld.export_gifti(right, tmp_path / "r.func.gii")
        tessaweld.export_gifti(unsure, tmp_path / "u.func.gii")
        image = tessaweld.load(right).to_nibabel()
        bare = tessaweld.load(unsure).to_nibabel()
        tessaweld.export_cifti([right, LEFT], tmp_path / "rl.dscalar.nii")
    # Each warning is the tool's line, with the Python argument for its option.
    assert [str(w.message) for w in caught][:2] == [
        tool("export", right, "-o", tmp_path / "t.func.gii").stderr.decode().strip()[len("tessaweld: "):],
        tool("export", unsure, "-o", tmp_path / "v.func.gii").stderr.decode().strip()[len("tessaweld: "):]
        .replace("--structure gives one", "structure= gives one")]
    assert {w.filename for w in caught} == {__file__}
    assert len(caught) == 6
    assert read(tmp_path / "r.func.gii") == read(tmp_path / "t.func.gii")
    assert nib.load(str(tmp_path / "r.func.gii")).meta["AnatomicalStructurePrimary"] == "CortexRight"
    assert "AnatomicalStructurePrimary" not in nib.load(str(tmp_path / "u.func.gii")).meta
    assert image.meta["AnatomicalStructurePrimary"] == "CortexRight"
    assert "AnatomicalStructurePrimary" not in bare.meta
    models = nib.load(str(tmp_path / "rl.dscalar.nii")).header.get_axis(1)
    assert [name for name, _, _ in models.iter_structures()] == ["CIFTI_STRUCTURE_CORTEX_RIGHT",
                                                                "CIFTI_STRUCTURE_CORTEX_LEFT"]

    # Given, the structure wins and nothing is said.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tessaweld.export_gifti(right, tmp_path / "given.func.gii", structure="CORTEX_LEFT")
        assert tessaweld.load(right).to_nibabel("CORTEX_LEFT").meta["AnatomicalStructurePrimary"] == "CortexLeft"
    assert nib.load(str(tmp_path / "given.func.gii")).meta["AnatomicalStructurePrimary"] == "CortexLeft"

    made = tessaweld.new(3, [np.zeros(3)])
    for smps, words in [([unsure], "u.smp: its surface file name 'lh_rh.srf' names no one hemisphere"),
                        ([LEFT, made], "SMP file 2: it has no surface file name to tell its hemisphere"),
                        ([LEFT, LEFT], "two surface models for CortexLeft")]:
        with pytest.raises(ValueError, match=words):
            tessaweld.export_cifti(smps, tmp_path / "no.dscalar.nii")
    assert not (tmp_path / "no.dscalar.nii").exists()


def test_load_and_info_tell_a_gifti_or_nifti_file_and_its_import(tmp_path):
    gifti = tessaweld.export_gifti(LEFT, tmp_path / "l.func.gii", structure="CortexLeft")
    cifti = tessaweld.export_cifti([LEFT, RIGHT], tmp_path / "b.dscalar.nii")
    for path, function in [(gifti, "import_gifti"), (cifti, "import_cifti")]:
        sentence = tool_error("info", path)[len(path) + 2:].replace("'tessaweld import'", "tessaweld.%s()" % function)
        for call in (tessaweld.load, tessaweld.info):
            with pytest.raises(tessaweld.FormatError) as told:
                call(path)
            assert told.value.reason == sentence
            assert told.value.filename == path
            assert sentence.endswith("import it with tessaweld.%s()" % function)

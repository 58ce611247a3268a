#!/usr/bin/python3
"""The tool's import of GIFTI files made elsewhere, against nibabel's reading.

    check_foreign_gifti.py TOOL

Each file is written by nibabel or laid out byte by byte here. A file the
import reads must give nibabel's values bit for bit (as 32-bit floats); a
file it refuses gets one sentence on standard error and no output.
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import unittest
import warnings
import zlib

import numpy as np
import nibabel as nib
from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiLabel, GiftiLabelTable, GiftiMetaData

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import smp  # noqa: E402

TOOL = None


def array(data, encoding="Base64Binary", datatype="NIFTI_TYPE_FLOAT32", endian="LittleEndian", dims=None,
          meta="", extra="", intent="NIFTI_INTENT_NONE"):
    """One DataArray as text; data is the <Data> element's content."""
    dims = dims if dims is not None else {"Dim0": str(len_of(data, datatype, encoding))}
    attributes = " ".join(f'{k}="{v}"' for k, v in dims.items())
    return (f'<DataArray Intent="{intent}" DataType="{datatype}" ArrayIndexingOrder="RowMajorOrder" '
            f'Dimensionality="{len(dims)}" {attributes} Encoding="{encoding}" Endian="{endian}" {extra}>\n'
            f'<MetaData>{meta}</MetaData>\n<Data>{data}</Data>\n</DataArray>\n')


def len_of(data, datatype, encoding):
    if encoding == "ASCII":
        return len(data.split())
    size = {"NIFTI_TYPE_FLOAT32": 4, "NIFTI_TYPE_FLOAT64": 8, "NIFTI_TYPE_INT64": 8}[datatype]
    raw = base64.b64decode(data)
    return len(zlib.decompress(raw) if encoding == "GZipBase64Binary" else raw) // size


def document(*arrays, meta="", count=None, labels="<LabelTable/>"):
    count = len(arrays) if count is None else count
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE GIFTI SYSTEM "http://www.nitrc.org/frs/download.php/115/gifti.dtd">\n'
            f'<GIFTI Version="1.0" NumberOfDataArrays="{count}">\n<MetaData>{meta}</MetaData>\n{labels}\n'
            + "".join(arrays) + "</GIFTI>\n").encode()


def b64(values, dtype="<f4"):
    return base64.b64encode(np.asarray(values, dtype=dtype).tobytes()).decode()


def nibabel_values(path):
    """The arrays as nibabel reads them, as little-endian float32 bytes."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return [np.asarray(a.data).astype("<f4").tobytes() for a in nib.load(path).darrays]


def nibabel_refuses(path):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            nib.load(path).darrays[0].data
    except Exception:
        return True
    return False


class ForeignGifti(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="foreign-gifti-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, content):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def nibabel_file(self, name, arrays, encoding="GIFTI_ENCODING_B64GZ", endian="little", names=None, **kwargs):
        image = GiftiImage()
        for i, data in enumerate(arrays):
            meta = GiftiMetaData({"Name": names[i] if names else f"array {i}"})
            image.add_gifti_data_array(GiftiDataArray(data, encoding=encoding, endian=endian, meta=meta, **kwargs))
        path = self.path(name)
        nib.save(image, path)
        return path

    def tool(self, *args, **kwargs):
        return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60, **kwargs)

    def imports(self, made, *options, cwd=None):
        """Imports made and checks every map against nibabel; the run."""
        out = self.path("out.smp")
        result = self.tool("import", made, "-o", out, "-f", *options, cwd=cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        back = smp.read(out)
        self.assertEqual([m["values"] for m in back["maps"]], nibabel_values(os.path.join(cwd or "", made)))
        return result, back

    def refused(self, made, sentence, *options):
        out = self.path("refused.smp")
        result = self.tool("import", made, "-o", out, *options)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(sentence, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertFalse(os.path.exists(out))

    def test_files_nibabel_reads_give_its_values(self):
        values = np.array([1.5, -0.0, 3e-41, np.inf, 7.25], dtype="<f4")
        big = values.astype(">f4").tobytes()
        self.write("beside/big.bin", b"\x00" * 12 + big)
        cases = [
            ("an empty metadata name", self.write("name.gii", document(
                array(b64(values), meta="<MD><Name/><Value>x</Value></MD><MD><Name>Name</Name><Value>m</Value></MD>"),
                meta="<MD><Name></Name><Value/></MD>"))),
            ("CDATA and entities in metadata", self.write("cdata.gii", document(
                array(b64(values), meta="<MD><Name><![CDATA[Name]]></Name><Value><![CDATA[a <b> & c]]> &amp; &#233;"
                                        "</Value></MD>")))),
            ("BigEndian in external data", self.write("beside/bigext.gii", document(
                array("", encoding="ExternalFileBinary", endian="BigEndian", dims={"Dim0": "5"},
                      extra='ExternalFileName="big.bin" ExternalFileOffset="12"')))),
            ("a map named ExternalFileBinary", self.nibabel_file("named.gii", [values], names=["ExternalFileBinary"])),
            ("ASCII rows of equal length, comments, nan and inf", self.write("ascii.gii", document(
                array("1 2.5\n-inf nan  # a remark\n 1e-3 +4\n", encoding="ASCII", dims={"Dim0": "6"})))),
            ("Dim0 with blanks around it", self.write("dim.gii", document(
                array(b64(values), dims={"Dim0": " 5 "})))),
            # Groups of four characters cut by line breaks and blanks, and a
            # payload in a CDATA section: the decoder's slow path between fast runs.
            ("Base64 in lines of 75 with blanks", self.write("lines.gii", document(
                array("\n  ".join(textwrap.wrap(b64(np.arange(999, dtype="<f4") / 3), 75)),
                      dims={"Dim0": "999"})))),
            ("Base64 in a CDATA section", self.write("cdata-data.gii", document(
                array("<![CDATA[" + b64(values) + "]]>", dims={"Dim0": "5"})))),
        ]
        for encoding in ("GIFTI_ENCODING_ASCII", "GIFTI_ENCODING_B64BIN", "GIFTI_ENCODING_B64GZ"):
            cases.append((f"BigEndian in {encoding}",
                          self.nibabel_file(f"big-{encoding}.gii", [values.astype(">f4"), values[::-1].astype(">f4")],
                                            encoding=encoding, endian="big")))
        for label, made in cases:
            with self.subTest(case=label):
                result, back = self.imports(made)
                self.assertEqual(result.stderr, "")
        _, back = self.imports(self.path("cdata.gii"))
        self.assertEqual(back["maps"][0]["text2"], "a <b> & c & \xe9")
        _, back = self.imports(self.path("named.gii"))
        self.assertEqual(back["maps"][0]["text2"], "ExternalFileBinary")

    def test_external_data_named_late_in_a_large_document_beside_the_file(self):
        # A first array of 1.5 MiB in Base64, then one in an external file;
        # the import runs from another folder, which holds a decoy.
        first = np.arange(300_000, dtype="<f4") / 7
        second = np.linspace(-1, 1, 300_000, dtype="<f4")
        self.write("data/late.bin", second.tobytes())
        made = self.write("data/late.gii", document(
            array(b64(first)),
            array("", encoding="ExternalFileBinary", dims={"Dim0": "300000"}, extra='ExternalFileName="late.bin"')))
        self.assertGreater(os.path.getsize(made), 1 << 20)
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, "late.bin"), "wb") as f:
            f.write(np.zeros(300_000, "<f4").tobytes())
        _, back = self.imports(os.path.relpath(made, elsewhere), cwd=elsewhere)
        self.assertEqual(back["maps"][1]["values"], second.tobytes())

    def test_external_data_outside_the_folder_only_when_allowed(self):
        values = np.arange(4, dtype="<f4")
        other = self.write("other/x.bin", values.tobytes())
        os.makedirs(self.path("gii", "sub"))
        for label, name in (("an absolute name", other), ("a name through ..", "../other/x.bin"),
                            ("a name with .. inside", "sub/../../other/x.bin")):
            with self.subTest(case=label):
                made = self.write("gii/out.gii", document(
                    array("", encoding="ExternalFileBinary", dims={"Dim0": "4"}, extra=f'ExternalFileName="{name}"')))
                self.refused(made, "names external data outside its own folder: DataArray 1 names " + name +
                             ": --allow-external-anywhere reads it all the same")
                _, back = self.imports(made, "--allow-external-anywhere")
                self.assertEqual(back["maps"][0]["values"], values.tobytes())
        made = self.write("gii/passwd.gii", document(
            array("", encoding="ExternalFileBinary", dims={"Dim0": "4"}, extra='ExternalFileName="/etc/passwd"')))
        self.refused(made, "names external data outside its own folder: DataArray 1 names /etc/passwd")

    def test_a_fifo_as_external_data_is_refused_at_once(self):
        os.mkfifo(self.path("fifo.bin"))
        made = self.write("fifo.gii", document(
            array("", encoding="ExternalFileBinary", dims={"Dim0": "4"}, extra='ExternalFileName="fifo.bin"')))
        # The tool's own timeout (60 s) ends the test if the reader waits.
        self.refused(made, "DataArray 1: its external data file fifo.bin is no regular file")

    def test_rounded_types_are_counted(self):
        doubles = np.array([0.1, 2.0, 1 / 3, -0.0, np.nan, 1e-50, 3.4028235e38], dtype="<f8")
        longs = np.array([1, 2**24 + 1, -(2**62) - 1, 2**53, 7], dtype="<i8")
        for label, data in (("FLOAT64", doubles), ("INT64", longs)):
            with self.subTest(type=label):
                made = self.nibabel_file(f"{label}.gii", [data], encoding="GIFTI_ENCODING_B64BIN",
                                         datatype=f"NIFTI_TYPE_{label}")
                result, _ = self.imports(made)
                expected = data.astype("<f4")
                changed = int(np.sum((expected.astype(data.dtype) != data) & ~np.isnan(data)))
                self.assertEqual(result.stderr,
                                 f"tessaweld: {made}: {changed} values were rounded to the nearest 32-bit float\n")
                self.assertEqual(self.tool("import", made, "-o", self.path("q.smp"), "-q", "-f").stderr, "")

    def test_labels_refused_or_read_as_keys(self):
        image = GiftiImage()
        table = GiftiLabelTable()
        for key, name in ((0, "unknown"), (3, "motor")):
            label = GiftiLabel(key=key, red=1, green=0, blue=0, alpha=1)
            label.label = name
            table.labels.append(label)
        image.labeltable = table
        keys = np.array([0, 3, 3, 0], dtype=np.int32)
        image.add_gifti_data_array(GiftiDataArray(keys, intent="NIFTI_INTENT_LABEL", datatype="NIFTI_TYPE_INT32"))
        made = self.path("x.label.gii")
        nib.save(image, made)
        self.refused(made, "has labels (a LabelTable), whose names and colours an SMP file cannot keep: "
                           "--label-keys takes their keys as values")
        _, back = self.imports(made, "--label-keys")
        self.assertEqual(back["maps"][0]["values"], keys.astype("<f4").tobytes())
        # An array of label keys with an empty table is labels all the same.
        bare = self.write("bare.gii", document(array("0 1 1", encoding="ASCII", datatype="NIFTI_TYPE_INT32",
                                                     intent="NIFTI_INTENT_LABEL")))
        self.refused(bare, "has labels (DataArray 1 of NIFTI_INTENT_LABEL)")

    def test_refusals(self):
        values = b64(np.arange(3, dtype="<f4"))
        cases = [
            ("a word in ASCII", array("1 zz 3", encoding="ASCII"), "DataArray 1: vertex 1: 'zz' is no NIFTI_TYPE_FLOAT32"),
            ("a number run into letters", array("1 2 3x", encoding="ASCII"), "vertex 2: '3x' is no NIFTI_TYPE_FLOAT32"),
            ("rows of different lengths", array("1 2\n3", encoding="ASCII"), "have rows of 2 and of 1 values"),
            ("a fraction in integers", array("1 2.5 3", encoding="ASCII", datatype="NIFTI_TYPE_INT32"),
             "'2.5' is no NIFTI_TYPE_INT32 value"),
            ("MiddleEndian", array(values, endian="MiddleEndian"), 'its Endian "MiddleEndian" is neither'),
            ("Dim0 of 3.5", array(values, dims={"Dim0": "3.5"}), 'its Dim0 "3.5" is not a whole number'),
            ("ASCII data short of Dim0", array("1 2", encoding="ASCII", dims={"Dim0": "3"}),
             "its data hold 2 values where its dimensions say 3"),
            ("ASCII data past Dim0", array("1 2 3 4", encoding="ASCII", dims={"Dim0": "3"}),
             "its data hold more than the 3 values"),
            ("Base64 data past Dim0", array(values, dims={"Dim0": "2"}), "its data hold more than the 8 bytes"),
            ("a value past float's range", array(b64([1.0, -2.0, 1e39], "<f8"), datatype="NIFTI_TYPE_FLOAT64"),
             "has a value past the range of 32-bit floats, at DataArray 1, vertex 2: 1e+39"),
        ]
        for label, content, sentence in cases:
            with self.subTest(case=label):
                made = self.write("bad.gii", document(content))
                self.refused(made, sentence)
        # nibabel refuses these as well.
        for label, content, _ in cases[:2] + cases[4:6]:
            with self.subTest(nibabel=label):
                self.assertTrue(nibabel_refuses(self.write("bad.gii", document(content))))
        self.refused(self.write("count.gii", document(array(values), count=2)),
                     "its NumberOfDataArrays says 2, yet it has 1")
        self.refused(self.write("lines.gii", document(array(values), array(values).replace("RowMajor", "Diagonal"))),
                     'DataArray 2: its ArrayIndexingOrder "DiagonalOrder" is neither')


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)

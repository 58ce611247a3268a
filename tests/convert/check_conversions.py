#!/usr/bin/python3
"""The tool's export and import, checked by the readers that users have.

    check_conversions.py TOOL

SMP fixtures are laid out by scripts/smp.py, foreign GIFTI and CIFTI files
are written by nibabel, wb_command and gifti_tool (or laid out here), and
every export is read back by nibabel, wb_command and gifti_tool: none of them
rests on the code under test.
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import numpy as np
import nibabel as nib
from nibabel import cifti2
from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiMetaData

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import smp  # noqa: E402

TOOL = None
WB_ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


def wb(*args):
    result = run("wb_command", *args, env=WB_ENV)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def tool(*args):
    return run(TOOL, *args)


def fill(count, seed):
    """count 4-byte values as raw bytes: floats of every kind, NaN payloads,
    infinities, subnormals and -0.0 among them."""
    rng = np.random.default_rng(seed)
    words = rng.integers(0, 2**32, size=count, dtype=np.uint64).astype(np.uint32)
    special = np.array([0x7FC00001, 0xFFA00005, 0x7F800000, 0xFF800000, 0x00000001, 0x80000000,
                        0x3F800000, 0x007FFFFF], dtype=np.uint32)
    words[:min(count, len(special))] = special[:count]
    return words.astype("<u4").tobytes()


def finite(count, seed):
    """count finite floats of every magnitude, subnormals and -0.0 among them."""
    data = np.frombuffer(fill(count, seed), dtype="<u4").copy()
    exponent = (data >> 23) & 0xFF
    data[exponent == 0xFF] &= 0xBF7FFFFF  # infinities and NaNs become finite
    return data.tobytes()


def smp_file(version=5, vertices=6, types=(1, 3), seed=1, values=fill, text=None):
    maps = []
    for i, map_type in enumerate(types):
        m = {"type": map_type, "values": values(vertices, seed + i)}
        for name, width in smp.map_fields(version, map_type):
            if width == smp.TEXT:
                m[name] = text if text is not None else f"{name} of map {i}"
            else:
                m[name] = bytes((seed * 31 + i * 7 + k + len(name)) % 256 for k in range(width))
        maps.append(m)
    return {"version": version, "vertex_count": vertices, "surface": "lh.inflated.srf", "maps": maps}


def write_smp(path, description):
    with open(path, "wb") as f:
        f.write(smp.encode(description))
    return path


def gifti_bits(path):
    """The arrays of a GIFTI file as nibabel reads them, as raw little-endian words."""
    return [np.asarray(a.data).astype("<f4").view("<u4").tobytes() for a in nib.load(str(path)).darrays]


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="convert-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def ok(self, *args):
        result = tool(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def refused(self, args, sentence, outputs):
        result = tool(*args)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(sentence, result.stderr)
        for output in outputs:
            self.assertFalse(os.path.exists(output), output)
        return result

    def assert_same_file(self, a, b):
        with open(a, "rb") as f, open(b, "rb") as g:
            self.assertEqual(f.read(), g.read())


class ExportsReadByOthers(Folder):
    """Every export as nibabel, wb_command and gifti_tool read it."""

    def test_gifti_in_every_encoding(self):
        source = smp_file(vertices=500, types=(1, 2, 3))
        name = write_smp(self.path("in.smp"), source)
        for encoding in ("gzip", "base64", "ascii"):
            with self.subTest(encoding=encoding):
                out = self.path(f"{encoding}.func.gii")
                if encoding == "ascii":
                    # ASCII keeps finite values; the others are checked in binary.
                    description = smp_file(vertices=500, types=(1, 2, 3), values=finite)
                    name = write_smp(self.path("finite.smp"), description)
                else:
                    description = source
                    name = self.path("in.smp")
                self.ok("export", name, "-o", out, "--encoding", encoding, "--structure", "CORTEX_LEFT")
                expected = [m["values"] for m in description["maps"]]
                image = nib.load(out)
                self.assertEqual(gifti_bits(out), expected)
                self.assertEqual([a.meta["Name"] for a in image.darrays], [m["text2"] for m in description["maps"]])
                self.assertEqual(image.meta["AnatomicalStructurePrimary"], "CortexLeft")
                for array in image.darrays:
                    self.assertEqual((array.intent, array.datatype, array.dims), (0, 16, [500]))
                with open(out, "rb") as f:
                    self.assertNotIn(b"CoordinateSystemTransformMatrix", f.read())
                # Workbench: its own base64 copy holds the same bits.
                info = wb("-file-information", out)
                self.assertIn("CortexLeft", info)
                self.assertIn("Number of Maps:           3", info)
                copy = self.path(f"wb-{encoding}.func.gii")
                wb("-gifti-convert", "BASE64_BINARY", out, copy)
                self.assertEqual(gifti_bits(copy), expected)
                # gifti_tool: the same, through its own writer.
                copy = self.path(f"gt-{encoding}.func.gii")
                result = run("gifti_tool", "-infile", out, "-write_gifti", copy, "-encoding", "BASE64")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(gifti_bits(copy), expected)
                shown = run("gifti_tool", "-infile", out, "-show_gifti")
                shown = shown.stdout + shown.stderr
                self.assertIn("'AnatomicalStructurePrimary' = 'CortexLeft'", shown)
                self.assertIn("'Name' = 'text2 of map 2'", shown)

    def test_gifti_intent(self):
        name = write_smp(self.path("in.smp"), smp_file())
        out = self.path("t.func.gii")
        self.ok("export", name, "-o", out, "--intent", "NIFTI_INTENT_TTEST")
        self.assertEqual([a.intent for a in nib.load(out).darrays], [3, 3])

    def test_cifti_of_two_files_and_of_a_cut(self):
        left = write_smp(self.path("left.smp"), smp_file(vertices=40, types=(1, 3, 2), seed=1))
        right = write_smp(self.path("right.smp"), smp_file(vertices=30, types=(1, 3, 2), seed=9))
        merged = self.path("merged.smp")
        self.ok("merge", left, right, "-o", merged)
        both = self.path("both.dscalar.nii")
        cut = self.path("cut.dscalar.nii")
        self.ok("export", left, right, "-o", both)
        self.ok("export", merged, "--at", "40", "-o", cut)
        for name in (both, cut):
            with self.subTest(name=os.path.basename(name)):
                image = nib.load(name)
                scalars, models = image.header.get_axis(0), image.header.get_axis(1)
                self.assertEqual(list(scalars.name), ["text2 of map 0", "text2 of map 1", "text2 of map 2"])
                self.assertEqual([(s, len(bm)) for s, _, bm in models.iter_structures()],
                                 [("CIFTI_STRUCTURE_CORTEX_LEFT", 40), ("CIFTI_STRUCTURE_CORTEX_RIGHT", 30)])
                data = np.asarray(image.dataobj).astype("<f4").view("<u4")
                expected = smp.read(merged)
                for i, m in enumerate(expected["maps"]):
                    self.assertEqual(data[i].tobytes(), m["values"])
                # Workbench: each hemisphere out as a metric holds the input's bits.
                for structure, source in (("CORTEX_LEFT", left), ("CORTEX_RIGHT", right)):
                    metric = self.path(f"{structure}.func.gii")
                    wb("-cifti-separate", name, "COLUMN", "-metric", structure, metric)
                    self.assertEqual(gifti_bits(metric), [m["values"] for m in smp.read(source)["maps"]])
                info = wb("-file-information", name)
                self.assertIn("CortexLeft:           40 out of 40 vertices", info)

    def test_cifti_structures(self):
        name = write_smp(self.path("in.smp"), smp_file())
        out = self.path("c.dscalar.nii")
        self.ok("export", name, name, "-o", out, "--structure", "Cerebellum", "--structure", "CORTEX")
        models = nib.load(out).header.get_axis(1)
        self.assertEqual([s for s, _, _ in models.iter_structures()],
                         ["CIFTI_STRUCTURE_CEREBELLUM", "CIFTI_STRUCTURE_CORTEX"])


class RoundTrips(Folder):
    """import of an export gives back the SMP files byte for byte."""

    CASES = [
        ("version 5, types 1 and 3", dict(version=5, types=(1, 3))),
        ("version 4", dict(version=4, types=(3, 2, 1))),
        ("version 3", dict(version=3, types=(1, 3))),
        ("version 0", dict(version=0, types=(7,))),
        ("version -3", dict(version=-3, types=(3,))),
        ("version 32767", dict(version=32767, types=(3, -1))),
        ("texts of 255 characters", dict(text="\xe9<&\"']]>\x01" + "x" * 246)),
        ("no text", dict(text="")),
        ("no vertices", dict(vertices=0, types=(1, 3))),
        ("no maps", dict(vertices=12, types=())),
        ("4096 maps", dict(vertices=3, types=(1, 3) * 2048)),
    ]

    def test_gifti(self):
        for label, options in self.CASES:
            for encoding in ("gzip", "base64", "ascii"):
                with self.subTest(case=label, encoding=encoding):
                    if encoding == "ascii":
                        options = dict(options, values=finite)
                    name = write_smp(self.path("in.smp"), smp_file(**options))
                    out, back = self.path("out.func.gii"), self.path("back.smp")
                    self.ok("export", name, "-o", out, "-f", "--encoding", encoding)
                    self.ok("import", out, "-o", back, "-f")
                    self.assert_same_file(back, name)

    def test_cifti(self):
        for label, options in self.CASES:
            if options.get("vertices") == 0 or options.get("types") == ():
                continue  # refused below
            with self.subTest(case=label):
                left = write_smp(self.path("l.smp"), smp_file(**options, seed=3))
                right_options = dict(options, version=4 if options.get("version", 5) == 5 else 5)
                right = write_smp(self.path("r.smp"), smp_file(**right_options, seed=5))
                merged = self.path("m.smp")
                self.ok("merge", left, right, "-o", merged, "-f")
                both = self.path("b.dscalar.nii")
                self.ok("export", left, right, "-o", both, "-f")
                l2, r2, m2 = self.path("l2.smp"), self.path("r2.smp"), self.path("m2.smp")
                self.ok("import", both, "-o", l2, "-o", r2, "-f")
                self.ok("import", both, "-o", m2, "-f")
                self.assert_same_file(l2, left)
                self.assert_same_file(r2, right)
                self.assert_same_file(m2, merged)

    def test_cifti_refuses_empty_surfaces(self):
        for label, options, sentence in (("no vertices", dict(vertices=0), "needs one vertex or more"),
                                         ("no maps", dict(types=()), "needs one map or more")):
            with self.subTest(case=label):
                name = write_smp(self.path("e.smp"), smp_file(**options))
                out = self.path("e.dscalar.nii")
                self.refused(("export", name, name, "-o", out), sentence, [out])

    def test_workbench_dscalar_imports_as_the_merge(self):
        left = write_smp(self.path("left.smp"), smp_file(vertices=50, types=(1, 3, 1), seed=2))
        right = write_smp(self.path("right.smp"), smp_file(vertices=45, types=(1, 3, 1), seed=4))
        merged = self.path("merged.smp")
        self.ok("merge", left, right, "-o", merged)
        lg, rg = self.path("l.func.gii"), self.path("r.func.gii")
        self.ok("export", left, "-o", lg, "--structure", "CortexLeft")
        self.ok("export", right, "-o", rg, "--structure", "CortexRight")
        made = self.path("wb.dscalar.nii")
        wb("-cifti-create-dense-scalar", made, "-left-metric", lg, "-right-metric", rg)
        back = self.path("back.smp")
        self.ok("import", made, "--like", left, "-o", back)
        self.assert_same_file(back, merged)


class ForeignImports(Folder):
    """GIFTI and CIFTI written by nibabel and Workbench."""

    def nibabel_gifti(self, name, arrays, encoding="GIFTI_ENCODING_B64GZ", endian="little", **kwargs):
        image = GiftiImage()
        for i, data in enumerate(arrays):
            meta = GiftiMetaData({"Name": f"array {i}"})
            image.add_gifti_data_array(GiftiDataArray(data, encoding=encoding, endian=endian, meta=meta, **kwargs))
        path = self.path(name)
        nib.save(image, path)
        return path

    def test_a_batch_imports_on_many_threads_at_once(self):
        # The GIFTI library keeps its parser's state in globals of the
        # process, and a batch runs its jobs on threads of one process.
        files = []
        for i, encoding in enumerate(["GIFTI_ENCODING_ASCII", "GIFTI_ENCODING_B64BIN", "GIFTI_ENCODING_B64GZ"] * 4):
            values = np.frombuffer(finite(200 + i, i), dtype="<f4")
            files.append(self.nibabel_gifti(f"b{i}.func.gii", [values, values[::-1]], encoding=encoding))
        alone = []
        for i, made in enumerate(files):
            alone.append(self.path(f"alone{i}.smp"))
            self.ok("import", made, "-o", alone[-1])
        jobs = self.path("jobs")
        with open(jobs, "w") as f:
            for round in range(4):
                for i, made in enumerate(files):
                    f.write(f"import '{made}' -o '{self.path(f'r{round}-{i}.smp')}'\n")
        self.ok("batch", jobs, "-j", "12")
        for round in range(4):
            for i in range(len(files)):
                self.assert_same_file(self.path(f"r{round}-{i}.smp"), alone[i])

    def test_nibabel_encodings_and_byte_orders(self):
        values = np.frombuffer(finite(64, 7), dtype="<f4")
        for encoding in ("GIFTI_ENCODING_ASCII", "GIFTI_ENCODING_B64BIN", "GIFTI_ENCODING_B64GZ"):
            for endian in ("little", "big"):
                with self.subTest(encoding=encoding, endian=endian):
                    data = values.astype(">f4" if endian == "big" else "<f4")
                    made = self.nibabel_gifti("n.func.gii", [data, data[::-1]], encoding=encoding, endian=endian)
                    out = self.path("n.smp")
                    self.ok("import", made, "-o", out, "-f", "--type", "2")
                    back = smp.read(out)
                    self.assertEqual((back["version"], back["vertex_count"], len(back["maps"])), (5, 64, 2))
                    self.assertEqual([m["type"] for m in back["maps"]], [2, 2])
                    self.assertEqual([m["text2"] for m in back["maps"]], ["array 0", "array 1"])
                    # What nibabel reads of its own file (its ASCII keeps six decimals).
                    self.assertEqual([m["values"] for m in back["maps"]], gifti_bits(made))
                    if encoding != "GIFTI_ENCODING_ASCII":
                        self.assertEqual(back["maps"][0]["values"], values.tobytes())

    def test_workbench_encodings_external_file_included(self):
        values = [finite(33, 11), finite(33, 12)]
        name = write_smp(self.path("in.smp"), smp_file(vertices=33, values=lambda n, s: values[s - 1]))
        out = self.path("ours.func.gii")
        self.ok("export", name, "-o", out)
        for encoding in ("ASCII", "BASE64_BINARY", "GZIP_BASE64_BINARY", "EXTERNAL_FILE_BINARY"):
            with self.subTest(encoding=encoding):
                os.makedirs(self.path(encoding))
                made = os.path.join(self.path(encoding), "wb.func.gii")
                wb("-gifti-convert", encoding, out, made)
                back = self.path(f"{encoding}.smp")
                # From another folder: an external file lies beside its GIFTI file.
                result = run(TOOL, "import", made, "-o", back, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                # Workbench keeps the metadata; its ASCII may round the values,
                # so those are compared with what nibabel reads of its file.
                self.assertEqual([m["values"] for m in smp.read(back)["maps"]], gifti_bits(made))
                if encoding != "ASCII":
                    self.assert_same_file(back, name)

    def test_integers_rounded_as_numpy_rounds(self):
        ints = np.array([0, -1, 2**24, -(2**24), 2**31 - 128, 7], dtype=np.int32)
        made = self.nibabel_gifti("i.func.gii", [ints, np.arange(6, dtype=np.uint8) * 50],
                                  datatype=None)
        out = self.path("i.smp")
        self.ok("import", made, "-o", out)
        back = smp.read(out)
        self.assertEqual(back["maps"][0]["values"], ints.astype("<f4").tobytes())
        self.assertEqual(back["maps"][1]["values"], (np.arange(6) * 50).astype("<f4").tobytes())
        self.assertEqual(result_error(self, "import", made, "-o", self.path("i2.smp")), "")
        inexact = self.nibabel_gifti("j.func.gii", [np.array([1, 2, 2**24 + 1], dtype=np.int32)])
        self.assertEqual(result_error(self, "import", inexact, "-o", self.path("j.smp")),
                         "tessaweld: 1 value was rounded to 32-bit floats\n")
        self.assertEqual(smp.read(self.path("j.smp"))["maps"][0]["values"], gifti_bits(inexact)[0])
        self.assertEqual(result_error(self, "import", inexact, "-q", "-o", self.path("k.smp")), "")

    def test_like_template(self):
        template = write_smp(self.path("t.smp"), smp_file(version=4, vertices=2, types=(3,), seed=8))
        made = self.nibabel_gifti("n.func.gii", [np.arange(5, dtype="<f4"), np.ones(5, dtype="<f4")])
        out = self.path("o.smp")
        self.ok("import", made, "--like", template, "-o", out)
        back, like = smp.read(out), smp.read(template)
        self.assertEqual((back["version"], back["vertex_count"], back["surface"]), (4, 5, like["surface"]))
        for m in back["maps"]:
            for field, _ in smp.map_fields(4, 3):
                self.assertEqual(m[field], like["maps"][0][field])
        two = write_smp(self.path("two.smp"), smp_file(types=(1, 1, 1)))
        self.refused(("import", made, "--like", two, "-o", self.path("x.smp")),
                     "the template has 3 maps, the file 2", [self.path("x.smp")])

    def test_refusals(self):
        f = self.path
        good = np.arange(4, dtype="<f4")
        cases = [
            ("not XML", ("plain.gii", b"\x00\x01 not xml at all"), "it is not XML"),
            ("XML, not GIFTI", ("other.gii", b"<?xml version='1.0'?><svg/>"), "is XML but not GIFTI"),
            ("a pointset", self.nibabel_gifti("p.gii", [np.zeros((4, 3), "<f4")], intent="NIFTI_INTENT_POINTSET"),
             "DataArray 1 holds the coordinates of vertices (NIFTI_INTENT_POINTSET)"),
            ("triangles", self.nibabel_gifti("t.gii", [np.zeros((2, 3), "<i4")], intent="NIFTI_INTENT_TRIANGLE"),
             "DataArray 1 holds triangles (NIFTI_INTENT_TRIANGLE)"),
            ("a 2-D array", self.nibabel_gifti("2d.gii", [np.zeros((4, 2), "<f4")]),
             "DataArray 1 is a 2-D array (4 x 2)"),
            ("lengths differ", self.nibabel_gifti("len.gii", [good, np.arange(5, dtype="<f4")]),
             "has arrays of different lengths"),
            ("complex values", self.nibabel_gifti("c8.gii", [np.arange(4, dtype="<c8")]),
             "NIFTI_TYPE_COMPLEX64"),
        ]
        base = open(self.nibabel_gifti("b.gii", [good], encoding="GIFTI_ENCODING_B64BIN"), "rb").read()
        zipped = open(self.nibabel_gifti("z.gii", [good]), "rb").read()
        payload = base64_payload(base)
        cases += [
            ("truncated base64", ("cut.gii", base.replace(payload, payload[:7])), "whose data cannot be read"),
            ("corrupt base64", ("bad.gii", base.replace(payload, b"!!" + payload[2:])), "whose data cannot be read"),
            ("corrupt zlib", ("z1.gii", zipped.replace(base64_payload(zipped), b"AAAAAAAAAAAA")),
             "whose data cannot be read"),
            ("Dim0 too large", ("dim.gii", base.replace(b'Dim0="4"', b'Dim0="9"')), "whose data cannot be read"),
            # The GIFTI library follows a null pointer on an element where GIFTI has none.
            ("an element out of place", ("place.gii", base.replace(b"<Data>", b"<Data><MetaData/>", 1)),
             "an element <MetaData> inside <Data>, where GIFTI has none"),
        ]
        for label, cut in (("external file too short", 9), ("external file missing", None)):
            made = f(label.replace(" ", "-") + ".func.gii")
            wb("-gifti-convert", "EXTERNAL_FILE_BINARY", f("b.gii"), made)
            if cut is None:
                os.remove(made + ".data")
            else:
                os.truncate(made + ".data", cut)
            cases.append((label, made, "whose data cannot be read"))
        for label, made, sentence in cases:
            with self.subTest(case=label):
                if isinstance(made, tuple):
                    with open(f(made[0]), "wb") as g:
                        g.write(made[1])
                    made = f(made[0])
                out = f("out.smp")
                self.refused(("import", made, "-o", out), sentence, [out])

    def test_cifti_refusals(self):
        f = self.path
        name = write_smp(f("in.smp"), smp_file(vertices=8))
        ours = f("ours.dscalar.nii")
        self.ok("export", name, name, "-o", ours)
        image = nib.load(ours)
        models = cifti2.BrainModelAxis.from_surface(np.arange(0, 8, 2), 8, "CortexLeft")
        roi = cifti2.Cifti2Image(np.asarray(image.dataobj)[:, :4], header=(image.header.get_axis(0), models))
        nib.save(roi, f("roi.dscalar.nii"))
        short = cifti2.Cifti2Image(np.zeros((2, 16), "<f4"), header=(image.header.get_axis(0), image.header.get_axis(1)))
        with open(ours, "rb") as g:
            data = g.read()
        with open(f("short.dscalar.nii"), "wb") as g:
            g.write(data[:-10])
        nib.save(nib.Nifti1Image(np.zeros((2, 2, 2), "<f4"), np.eye(4)), f("one.nii"))
        nib.save(nib.Nifti2Image(np.zeros((2, 2, 2), "<f4"), np.eye(4)), f("two.nii"))
        nib.save(nib.Nifti2Image(np.zeros((1, 1, 1, 1, 2, 16), "<f4"), np.eye(4)), f("bare.nii"))
        series = cifti2.Cifti2Image(np.zeros((3, 16), "<f4"),
                                    header=(cifti2.SeriesAxis(0, 1, 3), image.header.get_axis(1)))
        nib.save(series, f("series.dtseries.nii"))
        del short
        cases = [
            ("a surface model of some vertices", f("roi.dscalar.nii"), "does not hold every vertex of its surface"),
            ("values cut short", f("short.dscalar.nii"), "its values cannot be read in full"),
            ("NIfTI-1", f("one.nii"), "is not a NIfTI-2 file"),
            ("a NIfTI-2 volume", f("two.nii"), "its dimensions are not those of a dense-scalar matrix"),
            ("NIfTI-2 without CIFTI", f("bare.nii"), "it has no CIFTI extension"),
            ("a series, not scalars", f("series.dtseries.nii"), "not one of named maps by brain models"),
        ]
        for label, made, sentence in cases:
            with self.subTest(case=label):
                out = f("out.smp")
                self.refused(("import", made, "-o", out), sentence, [out])
        self.refused(("import", ours, "-o", f("a.smp"), "-o", f("b.smp"), "-o", f("c.smp")),
                     "has 2 surface models", [f("a.smp"), f("b.smp"), f("c.smp")])

    def test_info_tells_foreign_files(self):
        name = write_smp(self.path("in.smp"), smp_file())
        g, c = self.path("x.func.gii"), self.path("x.dscalar.nii")
        self.ok("export", name, "-o", g)
        self.ok("export", name, name, "-o", c)
        for made, sentence in ((g, "is a GIFTI file, not an SMP file"), (c, "is a NIfTI-2 file")):
            with self.subTest(file=os.path.basename(made)):
                result = tool("info", made)
                self.assertEqual(result.returncode, 1)
                self.assertIn(sentence, result.stderr)
                self.assertNotIn("out of bounds", result.stderr)


def result_error(case, *args):
    """What an import that succeeds prints on standard error."""
    result = tool(*args)
    case.assertEqual(result.returncode, 0, result.stderr)
    return result.stderr


def base64_payload(document):
    start = document.index(b"<Data>") + len(b"<Data>")
    return document[start:document.index(b"</Data>", start)].strip()


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)

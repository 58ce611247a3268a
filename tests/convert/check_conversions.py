#!/usr/bin/python3
"""The tool's export and import, checked by the readers that users have.

    check_conversions.py TOOL

TOOL may be a command that runs the Windows tool under Wine: with
TESSAWELD_TOOL_UNDER_WINE=1 in the environment, the cases that Windows has
no way to give (a pipe by a /dev/fd name) are skipped, each saying why, and
standard output's lines end in CR LF, as a Windows program's text does.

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
UNDER_WINE = os.environ.get("TESSAWELD_TOOL_UNDER_WINE") == "1"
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


def smp_file(version=5, vertices=6, types=(1, 3), seed=1, values=fill, text=None, surface="lh.inflated.srf"):
    maps = []
    for i, map_type in enumerate(types):
        m = {"type": map_type, "values": values(vertices, seed + i)}
        for name, width in smp.map_fields(version, map_type):
            if width == smp.TEXT:
                m[name] = text if text is not None else f"{name} of map {i}"
            else:
                m[name] = bytes((seed * 31 + i * 7 + k + len(name)) % 256 for k in range(width))
        maps.append(m)
    return {"version": version, "vertex_count": vertices, "surface": surface, "maps": maps}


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
        right = write_smp(self.path("right.smp"), smp_file(vertices=30, types=(1, 3, 2), seed=9,
                                                           surface="rh.inflated.srf"))
        merged = self.path("merged.smp")
        self.ok("merge", left, right, "-o", merged)
        both = self.path("both.dscalar.nii")
        cut = self.path("cut.dscalar.nii")
        self.ok("export", left, right, "-o", both)
        self.ok("export", merged, "--at", "40", "-o", cut, "--structure", "CortexLeft", "--structure", "CortexRight")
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


class Structures(Folder):
    """A structure is given, or taken from a surface file name that names one
    hemisphere without doubt, never guessed."""

    # The surface file name, and the hemisphere it names (None: none).
    NAMES = [
        ("lh.white.srf", "CortexLeft"),
        ("RH_inflated.srf", "CortexRight"),
        ("sub01_Right.Hemisphere.SRF", "CortexRight"),
        ("/data/left-vs-right/sub01.rh.srf", "CortexRight"),  # the folders do not count
        ("C:\\maps\\lh\\subject.srf", None),
        ("brain.rh", None),  # nor the extension
        ("LHinflated.srf", None),  # a token is whole: no case change cuts one
        ("lh_rh_both.srf", None),
        ("Left and RIGHT.srf", None),
        ("leftover.srf", None),
        ("", None),
    ]

    def test_gifti_takes_the_hemisphere_a_surface_file_name_names(self):
        for surface, structure in self.NAMES:
            with self.subTest(surface=surface):
                name = write_smp(self.path("in.smp"), smp_file(surface=surface))
                out = self.path("out.func.gii")
                result = self.ok("export", name, "-o", out, "-f", "-q")
                self.assertEqual(result.stdout, "")
                self.assertEqual(nib.load(out).meta.get("AnatomicalStructurePrimary"), structure)
                # One line on standard error, -q or not.
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                if structure:
                    self.assertEqual(lines[0], f"tessaweld: {name}: its structure is {structure}, as its "
                                               f"surface file name '{surface}' says")
                else:
                    self.assertIn("has no structure (AnatomicalStructurePrimary); --structure gives one", lines[0])
                    wb("-file-information", out)

    def test_a_structure_given_wins_without_a_note(self):
        name = write_smp(self.path("in.smp"), smp_file(surface="rh.white.srf"))
        for out in (self.path("g.func.gii"), self.path("c.dscalar.nii")):
            with self.subTest(output=os.path.basename(out)):
                result = self.ok("export", name, "-o", out, "--structure", "CORTEX_LEFT")
                self.assertEqual(result.stderr, "")
                image = nib.load(out)
                if out.endswith(".gii"):
                    self.assertEqual(image.meta["AnatomicalStructurePrimary"], "CortexLeft")
                else:
                    self.assertEqual([s for s, _, _ in image.header.get_axis(1).iter_structures()],
                                     ["CIFTI_STRUCTURE_CORTEX_LEFT"])

    def test_cifti_takes_each_inputs_own_hemisphere(self):
        right = write_smp(self.path("r.smp"), smp_file(vertices=5, surface="RH.pial.srf"))
        left = write_smp(self.path("l.smp"), smp_file(vertices=7, surface="left_pial.srf"))
        out = self.path("rl.dscalar.nii")
        result = self.ok("export", right, left, "-o", out)
        models = nib.load(out).header.get_axis(1)
        self.assertEqual([(s, len(bm)) for s, _, bm in models.iter_structures()],
                         [("CIFTI_STRUCTURE_CORTEX_RIGHT", 5), ("CIFTI_STRUCTURE_CORTEX_LEFT", 7)])
        self.assertEqual(result.stderr.splitlines(),
                         [f"tessaweld: {right}: its structure is CortexRight, as its surface file name "
                          "'RH.pial.srf' says",
                          f"tessaweld: {left}: its structure is CortexLeft, as its surface file name "
                          "'left_pial.srf' says"])
        self.assertIn("CortexRight:          5 out of 5 vertices", wb("-file-information", out))

    def test_cifti_refuses_what_no_name_tells(self):
        left = write_smp(self.path("l.smp"), smp_file(surface="lh.srf"))
        other = write_smp(self.path("o.smp"), smp_file(surface="both.srf"))
        merged = write_smp(self.path("m.smp"), smp_file(vertices=8, surface="lh.srf"))
        out = self.path("out.dscalar.nii")
        missing = self.path("missing.smp")
        cases = [
            ("one input", [other], f"{other}: its surface file name 'both.srf' names no one hemisphere, so the "
                                   "structure of its surface model is not known: give the structures with "
                                   "--structure, once per surface model"),
            ("the second input", [left, other], f"{other}: its surface file name 'both.srf' names no one"),
            ("two of one hemisphere", [left, left],
             "two surface models for CortexLeft: give each input a structure of its own with --structure"),
            ("a cut", [merged, "--at", "3"], f"{merged}: its one surface file name cannot tell the structures of "
                                             "the two surface models it is cut into: give both with --structure "
                                             "NAME --structure NAME"),
            # Known before the file is read.
            ("a cut of a file not there", [missing, "--at", "3"], "give both with --structure NAME --structure NAME"),
        ]
        for label, args, sentence in cases:
            with self.subTest(case=label):
                result = self.refused(["export", *args, "-o", out], sentence, [out])
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)


class Intents(Folder):
    """--intent takes the NIfTI-1 intents that a map of values can have, by
    the names nibabel has for them."""

    REFUSED = {"NIFTI_INTENT_POINTSET": "marks the coordinates of a surface's vertices",
               "NIFTI_INTENT_TRIANGLE": "marks the triangles of a surface",
               "NIFTI_INTENT_LABEL": "marks integer label keys with a label table"}

    def test_every_nifti_intent_name(self):
        codes = nib.nifti1.intent_codes
        names = {codes.niistring[key]: codes.code[key] for key in codes.keys()}
        # The CIFTI-2 intents from 3000 on are a NIfTI-2 file's.
        standard = {name: code for name, code in names.items() if name.startswith("NIFTI_INTENT_") and code < 3000}
        self.assertEqual(len(standard), 40)
        name = write_smp(self.path("in.smp"), smp_file())
        out = self.path("out.func.gii")
        for intent, code in sorted(standard.items()):
            with self.subTest(intent=intent):
                if intent in self.REFUSED:
                    refused = self.path("refused.func.gii")
                    result = self.refused(("export", name, "-o", refused, "--intent", intent),
                                          f"tessaweld: {intent} {self.REFUSED[intent]}", [refused])
                    self.assertEqual(len(result.stderr.splitlines()), 1)
                    continue
                self.ok("export", name, "-o", out, "-f", "--intent", intent)
                self.assertEqual([a.intent for a in nib.load(out).darrays], [code, code])
                self.assertIn("Number of Maps:           2", wb("-file-information", out))
        for intent in ("NIFTI_INTENT_BOGUS", "NIFTI_INTENT_CONNECTIVITY_DENSE_SCALARS", "TTEST", "nifti_intent_ttest"):
            with self.subTest(intent=intent):
                result = tool("export", name, "-o", out + ".gii", "--intent", intent)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"--intent takes a NIfTI intent name (NIFTI_INTENT_NONE, NIFTI_INTENT_TTEST, ...), "
                              f"not '{intent}'", result.stderr)
                self.assertFalse(os.path.exists(out + ".gii"))

    def test_the_output_name_chooses_the_format(self):
        name = write_smp(self.path("in.smp"), smp_file())
        for out in ("out.gii.txt", "out.nii.gz", "out"):
            with self.subTest(output=out):
                result = tool("export", name, "-o", self.path(out))
                self.assertEqual(result.returncode, 2)
                self.assertIn("the output's name ends in neither .gii (GIFTI) nor .nii (CIFTI-2)", result.stderr)
                self.assertFalse(os.path.exists(self.path(out)))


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
                right_options = dict(options, version=4 if options.get("version", 5) == 5 else 5,
                                     surface="rh.inflated.srf")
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
                self.refused(("export", name, name, "-o", out, "--structure", "CortexLeft", "--structure",
                              "CortexRight"), sentence, [out])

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
                         f"tessaweld: {inexact}: 1 value was rounded to the nearest 32-bit float\n")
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
        self.ok("export", name, name, "-o", ours, "--structure", "CortexLeft", "--structure", "CortexRight")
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
        self.ok("export", name, name, "-o", c, "--structure", "CortexLeft", "--structure", "CortexRight")
        for made, sentence in ((g, "is a GIFTI file, not an SMP file"), (c, "is a NIfTI-2 file")):
            with self.subTest(file=os.path.basename(made)):
                result = tool("info", made)
                self.assertEqual(result.returncode, 1)
                self.assertIn(sentence, result.stderr)
                self.assertNotIn("out of bounds", result.stderr)


def nibabel_dscalar(path, data, names=None, counts=(3, 2), dtype=None):
    """A dense-scalar file written by nibabel: data of len(names) rows by
    sum(counts) columns, surface models CortexLeft and CortexRight."""
    axis = None
    for count, structure in zip(counts, ("CortexLeft", "CortexRight")):
        model = cifti2.BrainModelAxis.from_surface(np.arange(count), count, structure)
        axis = model if axis is None else axis + model
    names = names or [f"m{i}" for i in range(len(data))]
    image = cifti2.Cifti2Image(data, header=(cifti2.ScalarAxis(names), axis))
    if dtype is not None:
        image.set_data_dtype(dtype)
    nib.save(image, path)
    return path


def byteswapped_nifti2(data):
    """The bytes of a little-endian NIfTI-2 file laid out big-endian: the
    header field by field, each extension's esize and ecode, and every
    value."""
    header = np.frombuffer(data[:540], dtype=nib.nifti2.header_dtype).copy()
    vox_offset = int(header["vox_offset"][0])
    size = int(header["bitpix"][0]) // 8
    out = bytearray(header.byteswap().tobytes()) + data[540:544]
    at = 544
    while at + 8 <= vox_offset:
        esize, ecode = struct.unpack("<ii", data[at:at + 8])
        out += struct.pack(">ii", esize, ecode) + data[at + 8:at + esize]
        at += esize
    out += data[at:vox_offset]
    out += np.frombuffer(data[vox_offset:], dtype=f"<u{size}").astype(f">u{size}").tobytes()
    return bytes(out)


class ImportsByContent(Folder):
    """import reads what its input holds, from a file, standard input or a
    pipe alike, and tells GIFTI from CIFTI-2 by the bytes, not the name."""

    def inputs(self):
        left = write_smp(self.path("l.smp"), smp_file(vertices=700, types=(1, 3), seed=2))
        right = write_smp(self.path("r.smp"), smp_file(vertices=900, types=(1, 3), seed=4, surface="rh.inflated.srf"))
        gifti, cifti = self.path("x.func.gii"), self.path("x.dscalar.nii")
        self.ok("export", left, "-o", gifti)
        self.ok("export", left, right, "-o", cifti)
        return [("GIFTI", gifti), ("CIFTI-2", cifti)]

    def import_pipe(self, data, out):
        """import /dev/fd/N of a pipe that a thread fills, as <(cat x) does."""
        read, write = os.pipe()
        import threading
        def fill():
            with os.fdopen(write, "wb") as f:
                f.write(data)
        filler = threading.Thread(target=fill)
        filler.start()
        try:
            return subprocess.run([TOOL, "import", f"/dev/fd/{read}", "-o", out], pass_fds=(read,),
                                  capture_output=True, text=True)
        finally:
            os.close(read)
            filler.join()

    def test_standard_input_and_pipes_give_the_files_bytes(self):
        for kind, made in self.inputs():
            with self.subTest(kind=kind):
                ref = self.path(f"{kind}.smp")
                self.ok("import", made, "-o", ref)
                data = open(made, "rb").read()
                ways = {
                    "stdin from the file": lambda out: subprocess.run([TOOL, "import", "-", "-o", out],
                                                                      stdin=open(made, "rb"), capture_output=True,
                                                                      text=True),
                    "stdin from a pipe": lambda out: subprocess.run([TOOL, "import", "-", "-o", out], input=data,
                                                                    capture_output=True),
                    "a pipe by name": lambda out: self.import_pipe(data, out),
                }
                for way, call in ways.items():
                    with self.subTest(way=way):
                        if UNDER_WINE and way == "a pipe by name":
                            self.skipTest("Wine gives a Windows program no /dev/fd names")
                        out = self.path(f"{kind}-{way}.smp".replace(" ", "-"))
                        result = call(out)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assert_same_file(out, ref)

    def test_the_name_does_not_choose_the_format(self):
        for kind, made in self.inputs():
            with self.subTest(kind=kind):
                ref, out = self.path("ref.smp"), self.path("misnamed.smp")
                misnamed = self.path("misnamed" + (".nii" if kind == "GIFTI" else ".gii"))
                shutil.copy(made, misnamed)
                self.ok("import", made, "-o", ref, "-f")
                self.ok("import", misnamed, "-o", out, "-f")
                self.assert_same_file(out, ref)

    def test_what_is_neither_is_refused_naming_what_it_is(self):
        smp_name = write_smp(self.path("in.smp"), smp_file())
        nib.save(nib.Nifti1Image(np.zeros((2, 2, 2), "<f4"), np.eye(4)), self.path("one.nii"))
        cases = [
            ("an SMP file", open(smp_name, "rb").read(), "is neither GIFTI nor CIFTI-2: it is an SMP file already"),
            ("NIfTI-1", open(self.path("one.nii"), "rb").read(), "is not a NIfTI-2 file, and so not CIFTI-2: it is NIfTI-1"),
            ("other XML", b"<?xml version='1.0'?>\n<svg/>", "is XML but not GIFTI"),
            ("nothing", b"", "is neither GIFTI nor CIFTI-2: it is empty"),
            ("other bytes", b"\x1f\x8b\x08\x00 compressed, say", "is neither GIFTI nor CIFTI-2: it is not XML and not NIfTI"),
        ]
        for label, data, sentence in cases:
            with self.subTest(case=label):
                out = self.path("out.smp")
                result = subprocess.run([TOOL, "import", "-", "-o", out], input=data, capture_output=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("standard input: " + sentence, result.stderr.decode())
                self.assertFalse(os.path.exists(out))

    def test_info_tells_a_pipe_of_gifti_or_nifti_and_reads_a_pipe_of_smp(self):
        smp_name = write_smp(self.path("in.smp"), smp_file(vertices=3000))
        for kind, made in self.inputs():
            sentence = {"GIFTI": "is a GIFTI file, not an SMP file: import it with 'tessaweld import'",
                        "CIFTI-2": "is a NIfTI-2 file"}[kind]
            with self.subTest(kind=kind):
                result = subprocess.run([TOOL, "info", "-"], input=open(made, "rb").read(), capture_output=True)
                self.assertEqual(result.returncode, 1)
                self.assertIn("standard input: " + sentence, result.stderr.decode())
        # An SMP file longer than the bytes looked at: all of them reach the load.
        expected = tool("info", smp_name, "--json").stdout.replace(json_name(smp_name), json_name("-"))
        result = subprocess.run([TOOL, "info", "-", "--json"], input=open(smp_name, "rb").read(), capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(text_lines(result.stdout), expected)


def text_lines(output):
    """A tool's standard output, read as bytes, with its lines ended as the
    text-mode runs (tool()) read them."""
    text = output.decode()
    return text.replace("\r\n", "\n") if UNDER_WINE else text


def json_name(name):
    return '"path": "' + name + '"'


class CiftiFromOthers(Folder):
    """CIFTI-2 files that nibabel and Workbench write, of every value type and
    byte order, and files cut or damaged on the way."""

    def test_other_value_types_are_rounded_as_numpy_rounds_and_counted(self):
        rng = np.random.default_rng(5)
        cases = [
            ("float64", rng.normal(size=(2, 5)) * 1e3, np.float64),
            ("float64, exact", np.array([[0.5, -2.0, 1e30 * 0, 3.0, 8.0], [1, 2, 3, 4, 5]]), np.float64),
            ("int32", np.array([[2**24 + 1, -(2**31), 7, 0, 2**31 - 1], [1, 2, 3, 4, 5]]), np.int32),
            ("int16", np.array([[-32768, 32767, 0, 1, -1], [5, 4, 3, 2, 1]]), np.int16),
            ("uint8", np.array([[0, 255, 1, 2, 3], [9, 8, 7, 6, 5]]), np.uint8),
            ("int8", np.array([[-128, 127, 0, 1, -1], [1, 1, 1, 1, 1]]), np.int8),
            ("uint16", np.array([[65535, 0, 1, 2, 3], [1, 2, 3, 4, 5]]), np.uint16),
            ("uint32", np.array([[2**32 - 1, 2**24 + 3, 0, 1, 2], [1, 2, 3, 4, 5]]), np.uint32),
            ("int64", np.array([[2**62 + 1, -(2**63), 0, 1, 2], [1, 2, 3, 4, 5]]), np.int64),
            ("uint64", np.array([[2**64 - 1, 2**53 + 1, 0, 1, 2], [1, 2, 3, 4, 5]]), np.uint64),
        ]
        for label, values, dtype in cases:
            with self.subTest(case=label):
                data = values.astype(dtype)
                made = nibabel_dscalar(self.path("t.dscalar.nii"), data, dtype=dtype)
                read = np.asarray(nib.load(made).dataobj)
                self.assertEqual(read.dtype, np.dtype(dtype))
                out = self.path("t.smp")
                result = self.ok("import", made, "-o", out, "-f")
                expected = read.astype(np.float32)
                back = smp.read(out)
                for m, row in zip(back["maps"], expected):
                    self.assertEqual(m["values"], row.astype("<f4").tobytes())
                rounded = int(np.count_nonzero(expected.astype(read.dtype) != read)) if dtype != np.float64 else \
                    int(np.count_nonzero(expected.astype(np.float64) != read))
                if rounded:
                    self.assertIn(f"{rounded} value{' was' if rounded == 1 else 's were'} rounded to the nearest "
                                  "32-bit float", result.stderr)
                else:
                    self.assertNotIn("rounded", result.stderr)

    def test_float32_values_keep_every_bit(self):
        words = np.frombuffer(fill(10, 3), dtype="<u4").reshape(2, 5)
        made = nibabel_dscalar(self.path("f.dscalar.nii"), words.view("<f4"))
        self.assertEqual(np.asarray(nib.load(made).dataobj).view("<u4").tobytes(), words.tobytes())
        out = self.path("f.smp")
        result = self.ok("import", made, "-o", out)
        self.assertNotIn("rounded", result.stderr)
        back = smp.read(out)
        self.assertEqual([m["values"] for m in back["maps"]], [words[0].tobytes(), words[1].tobytes()])

    def test_a_value_past_the_float_range_is_refused_naming_map_and_vertex(self):
        data = np.array([[1.0, 2.0, np.inf, 4.0, 5.0], [1.0, 2.0, 3.0, 1e39, 5.0]])
        made = nibabel_dscalar(self.path("r.dscalar.nii"), data, names=["first", "second"], dtype=np.float64)
        out = self.path("r.smp")
        self.refused(("import", made, "-o", out),
                     "has a value past the range of 32-bit floats, at map 2 (second), vertex 0 of brain model 2 "
                     "(CIFTI_STRUCTURE_CORTEX_RIGHT): 1e+39", [out])
        # An infinity is no value past the range: it is kept.
        data[1, 3] = -np.inf
        made = nibabel_dscalar(self.path("i.dscalar.nii"), data, dtype=np.float64)
        self.ok("import", made, "-o", out)
        self.assertEqual(smp.read(out)["maps"][1]["values"], data[1].astype("<f4").tobytes())

    def test_big_endian_files(self):
        for dtype in ("<f4", "<f8"):
            with self.subTest(dtype=dtype):
                words = np.frombuffer(fill(10, 8), dtype="<u4").reshape(2, 5)
                values = words.view("<f4") if dtype == "<f4" else np.arange(10.0).reshape(2, 5) / 3
                little = nibabel_dscalar(self.path("le.dscalar.nii"), values, dtype=dtype)
                big = self.path("be.dscalar.nii")
                with open(little, "rb") as f, open(big, "wb") as g:
                    g.write(byteswapped_nifti2(f.read()))
                with open(big, "rb") as f:
                    self.assertEqual(nib.nifti2.Nifti2Header.from_fileobj(f).endianness, ">")
                # What nibabel reads of it.
                read = np.asarray(nib.load(big).dataobj)
                np.testing.assert_array_equal(read.astype("<f4").view("<u4"),
                                              np.asarray(values).astype("<f4").view("<u4"))
                out_big, out_little = self.path("be.smp"), self.path("le.smp")
                self.ok("import", big, "-o", out_big, "-f")
                self.ok("import", little, "-o", out_little, "-f")
                self.assertEqual(smp.read(out_big)["maps"], smp.read(out_little)["maps"])
                self.assertEqual([m["values"] for m in smp.read(out_big)["maps"]],
                                 [row.astype("<f4").tobytes() for row in read])

    def test_a_dense_label_file_is_refused_or_read_as_its_keys(self):
        keys = np.array([[0, 1, 2, 1, 0], [2, 2, 1, 0, 3]], dtype=np.float32)
        labels = {0: ("???", (0, 0, 0, 0)), 1: ("V1", (1, 0, 0, 1)), 2: ("V2", (0, 1, 0, 1)), 3: ("MT", (0, 0, 1, 1))}
        models = cifti2.BrainModelAxis.from_surface(np.arange(3), 3, "CortexLeft") + \
            cifti2.BrainModelAxis.from_surface(np.arange(2), 2, "CortexRight")
        made = self.path("p.dlabel.nii")
        nib.save(cifti2.Cifti2Image(keys, header=(cifti2.LabelAxis(["a", "b"], [labels, labels]), models)), made)
        self.assertIn("Label", wb("-file-information", made))
        # Workbench's own label file of the same keys.
        table = self.path("labels.txt")
        with open(table, "w") as f:
            for key, (name, colour) in labels.items():
                if key:
                    f.write(f"{name}\n{key} {' '.join(str(int(c * 255)) for c in colour)}\n")
        scalars = nibabel_dscalar(self.path("s.dscalar.nii"), keys)
        workbench = self.path("wb.dlabel.nii")
        wb("-cifti-label-import", scalars, table, workbench)
        self.assertEqual(nib.load(workbench).nifti_header["intent_code"], 3007)  # ConnDenseLabel
        for name in (made, workbench):
            with self.subTest(file=os.path.basename(name)):
                out = name + ".smp"
                self.refused(("import", name, "-o", out),
                             "has labels (a CIFTI-2 label table), whose names and colours an SMP file cannot keep: "
                             "--label-keys takes their keys as values", [out])
                self.ok("import", name, "--label-keys", "-o", out, "-f")
                self.assertEqual([m["values"] for m in smp.read(out)["maps"]], [row.tobytes() for row in keys])

    def test_files_cut_or_damaged_are_refused_from_a_file_and_from_a_stream(self):
        name = write_smp(self.path("in.smp"), smp_file(vertices=8))
        ours = self.path("ours.dscalar.nii")
        self.ok("export", name, name, "-o", ours, "--structure", "CortexLeft", "--structure", "CortexRight")
        data = open(ours, "rb").read()
        vox_offset = struct.unpack("<q", data[168:176])[0]
        esize = struct.unpack("<i", data[544:548])[0]
        def with_bytes(at, packed):
            return data[:at] + packed + data[at + len(packed):]
        cases = [
            ("header cut short", data[:300], "its header cannot be read"),
            ("header's size and signature only", data[:8], "its header cannot be read"),
            # A file's size tells at once; a stream ends in the extension.
            ("extensions cut short", data[:560], {"file": "its values do not begin after its header",
                                                  "stream": "its extensions cannot be read"}),
            ("an extension past vox_offset", with_bytes(544, struct.pack("<i", esize + 16)),
             "an extension runs past the start of its values"),
            ("an extension of no size", with_bytes(544, struct.pack("<i", 0)),
             "an extension runs past the start of its values"),
            ("vox_offset inside the header", with_bytes(168, struct.pack("<q", 100)),
             "its values do not begin after its header"),
            ("values cut short", data[:-10], "its values cannot be read in full"),
            ("no values", data[:vox_offset], "its values cannot be read in full"),
            ("signature mangled by a text transfer", with_bytes(8, b"\n\x1a\n\x00"), "as a text transfer does"),
            ("no extensions", with_bytes(540, b"\x00"), "it has no CIFTI extension"),
        ]
        for label, damaged, sentences in cases:
            with open(self.path("d.nii"), "wb") as f:
                f.write(damaged)
            for way in ("file", "stream"):
                sentence = sentences[way] if isinstance(sentences, dict) else sentences
                with self.subTest(case=label, way=way):
                    out = self.path("out.smp")
                    if way == "file":
                        self.refused(("import", self.path("d.nii"), "-o", out), sentence, [out])
                    else:
                        result = subprocess.run([TOOL, "import", "-", "-o", out], input=damaged, capture_output=True)
                        self.assertEqual(result.returncode, 1)
                        self.assertIn(sentence, result.stderr.decode())
                        self.assertFalse(os.path.exists(out))
        # What nibabel refuses of the same bytes.
        for label, damaged, _ in cases[:2] + cases[-2:-1]:
            with self.subTest(nibabel=label):
                with open(self.path("n.nii"), "wb") as f:
                    f.write(damaged)
                with self.assertRaises(Exception):
                    np.asarray(nib.load(self.path("n.nii")).dataobj)


class ExportHeaders(Folder):
    """Every header field of a CIFTI export, as nibabel reads it, for a table
    of shapes; and the layout after it: extender, one CIFTI extension padded
    to 16 bytes, the values from vox_offset to the end."""

    SHAPES = [
        ("one map, one vertex each", dict(vertices=1, types=(1,)), 2),
        ("one surface model", dict(vertices=40, types=(1, 3)), 1),
        ("three surface models", dict(vertices=13, types=(1,) * 7), 3),
        ("4096 maps", dict(vertices=3, types=(1, 3) * 2048), 2),
        ("texts to escape", dict(vertices=9, text="\xe9<&\"']]>\x01" + "x" * 246), 2),
        ("3001 vertices", dict(vertices=3001, types=(1, 2, 3, 4, 5)), 2),
    ]

    def test_every_header_field(self):
        for label, options, models in self.SHAPES:
            with self.subTest(case=label):
                name = write_smp(self.path("in.smp"), smp_file(**options))
                out = self.path("h.dscalar.nii")
                structures = ["CortexLeft", "CortexRight", "Cerebellum"][:models]
                args = ["export"] + [name] * models + ["-o", out, "-f"]
                for structure in structures:
                    args += ["--structure", structure]
                self.ok(*args)
                maps, vertices = len(options["types"]) if "types" in options else 2, options["vertices"]
                with open(out, "rb") as f:
                    header = nib.nifti2.Nifti2Header.from_fileobj(f, check=False)
                data = open(out, "rb").read()
                esize, ecode = struct.unpack("<ii", data[544:552])
                expected = dict(sizeof_hdr=540, magic=b"n+2", eol_check=[13, 10, 26, 10], datatype=16, bitpix=32,
                                dim=[6, 1, 1, 1, 1, maps, vertices * models, 0], pixdim=[0, 1, 1, 1, 1, 1, 1, 0],
                                vox_offset=544 + esize, intent_code=3006, intent_name=b"ConnDenseScalar")
                for field in nib.nifti2.header_dtype.names:
                    with self.subTest(field=field):
                        value = header.structarr[field]
                        want = expected.get(field, 0 if value.dtype.kind in "iuf" else b"")
                        if value.dtype.kind in "iuf":
                            np.testing.assert_array_equal(value, want)
                        else:
                            self.assertEqual(value.tobytes().rstrip(b"\0"), want)
                self.assertEqual(data[540:544], b"\x01\x00\x00\x00")
                self.assertEqual((esize % 16, ecode), (0, 32))
                xml = data[552:544 + esize]
                self.assertTrue(xml.startswith(b"<?xml"))
                self.assertLess(len(xml) - len(xml.rstrip(b"\0")), 16)
                self.assertEqual(len(data), 544 + esize + 4 * maps * vertices * models)
                image = nib.load(out)
                self.assertEqual(image.shape, (maps, vertices * models))
                self.assertIn("Number of Maps:", wb("-file-information", out))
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

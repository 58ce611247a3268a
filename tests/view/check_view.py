#!/usr/bin/python3
"""The view's page and info --stats, checked by numpy, wb_command and
headless Chromium.

    check_view.py TOOL [CHROMIUM SHOTS]

TOOL runs the tool (a script that runs tessaweld.exe under Wine, for the
Windows build). The statistics of info --stats must be numpy's of the finite
values in double precision, and wb_command -metric-stats's of a GIFTI file of
them (written by nibabel). With CHROMIUM, the pages are opened from disk in
headless Chromium with requests off the machine sent nowhere, and read from
their screenshots (kept in SHOTS): histograms without a mesh; with a mesh a
surface of many colours and a colour bar; with two meshes each hemisphere
with its own part of the values. A script error, a console error or a
request beyond the file system fails the test. The SMP files are laid out by
scripts/smp.py, the meshes are icospheres written by nibabel.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import nibabel as nib
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_fixtures import ICOSPHERE, Page, smooth_maps, write_smp, write_sphere  # noqa: E402

TOOL = sys.argv[1]
CHROMIUM = sys.argv[2] if len(sys.argv) > 3 else None
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
FIELDS = ("minimum", "maximum", "mean", "standardDeviation", "median", "percentile2", "percentile98")


def run(*args, cwd=None):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, timeout=300, cwd=cwd)


def numpy_statistics(values):
    values = np.asarray(values, dtype=np.float32)
    finite = values[np.isfinite(values)].astype(np.float64)
    shown = {"vertexCount": len(values), "nan": int(np.isnan(values).sum()), "infinite": int(np.isinf(values).sum())}
    if len(finite) == 0:
        return dict(shown, **{field: None for field in FIELDS})
    return dict(shown, minimum=finite.min(), maximum=finite.max(), mean=finite.mean(), standardDeviation=finite.std(),
                median=np.median(finite), percentile2=np.percentile(finite, 2),
                percentile98=np.percentile(finite, 98))


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="view-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class Statistics(Folder):
    rng = np.random.default_rng(36)
    # Each shape of map where a wrong definition would show: the ten values
    # 1..10, whose 2nd and 98th percentiles are 1.18 and 9.82 only by linear
    # interpolation between ranks (numpy's default, and wb_command's), an even
    # and an odd count, non-finite values among finite ones, none finite, one
    # value, floats near their largest, a constant.
    MAPS = [
        ("1 to 10", np.arange(1, 11)),
        ("normal, odd count", rng.normal(3, 2, 1001)),
        ("normal, even count", rng.normal(-1, 5, 1000)),
        ("not finite among", [1, np.nan, 3, np.inf, 2, -np.inf, 7, np.nan, 4, 5]),
        ("none finite", [np.nan, np.inf, -np.inf, np.nan, np.nan, np.nan, np.nan, np.nan, np.nan, np.nan]),
        ("one finite", [np.nan] * 9 + [0.25]),
        ("near the largest float", [3.4e38, -3.4e38, 3.3e38, 1, 0, -1, 2e38, 3e38, -2e38, 1e38]),
        ("constant", [7.5] * 10),
    ]

    def check_against_numpy(self, shown, values, what):
        expected = numpy_statistics(values)
        for field in ("vertexCount", "nan", "infinite"):
            self.assertEqual(shown[field], expected[field], "%s: %s" % (what, field))
        for field in FIELDS:
            if expected[field] is None:
                self.assertIsNone(shown[field], "%s: %s" % (what, field))
            else:
                self.assertAlmostEqual(shown[field], expected[field], delta=abs(expected[field]) * 1e-12,
                                       msg="%s: %s" % (what, field))

    def test_info_stats_as_numpy(self):
        # Files of ten values, and the two long maps alone.
        for name, values in self.MAPS:
            with self.subTest(name):
                path = write_smp(self.path("m.smp"), [values])
                result = run("info", "--stats", "--json", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                shown = json.loads(result.stdout)["maps"][0]["statistics"]
                self.check_against_numpy(shown, values, name)
                text = run("info", "--stats", path)
                self.assertIn("    vertices %d, NaN " % len(values), text.stdout)

    def test_percentiles_and_more_as_wb_command(self):
        # wb_command takes NaN and infinities in its sort; the file it reads
        # holds the finite values only, which are what info --stats describes.
        operations = [("MIN", "minimum"), ("MAX", "maximum"), ("MEAN", "mean"), ("STDEV", "standardDeviation"),
                      ("MEDIAN", "median")]
        for name, values in self.MAPS:
            values = np.asarray(values, dtype=np.float32)
            finite = values[np.isfinite(values)]
            if len(finite) == 0:
                continue
            with self.subTest(name):
                shown = json.loads(run("info", "--stats", "--json", write_smp(self.path("m.smp"), [values])).stdout)
                shown = shown["maps"][0]["statistics"]
                gifti = self.path("m.func.gii")
                nib.save(nib.gifti.GiftiImage(darrays=[nib.gifti.GiftiDataArray(finite, datatype="NIFTI_TYPE_FLOAT32")]),
                         gifti)
                asked = [("-reduce", operation, field) for operation, field in operations]
                asked += [("-percentile", "2", "percentile2"), ("-percentile", "98", "percentile98")]
                for option, argument, field in asked:
                    told = subprocess.run(["wb_command", "-metric-stats", gifti, option, argument],
                                          capture_output=True, text=True, check=True).stdout
                    # wb_command prints 7 significant digits; its standard
                    # deviation of floats near the largest overflows to inf,
                    # where double precision has a figure.
                    if name == "near the largest float" and field == "standardDeviation":
                        self.assertEqual(float(told), float("inf"))
                        continue
                    self.assertAlmostEqual(float(told), shown[field], delta=max(abs(shown[field]) * 2e-6, 1e-30),
                                           msg="%s: %s %s" % (name, option, argument))


class Refusals(Folder):
    def test_meshes_that_do_not_fit_are_refused_and_nothing_is_written(self):
        write_sphere(self.path("642.surf.gii"), 3)
        write_sphere(self.path("162.surf.gii"), 2)
        with open(self.path("no-triangles.surf.gii"), "wb") as f:
            points = nib.gifti.GiftiDataArray(np.zeros((642, 3), np.float32), intent="NIFTI_INTENT_POINTSET")
            f.write(nib.gifti.GiftiImage(darrays=[points]).to_xml())
        write_smp(self.path("641.smp"), [np.zeros(641)])
        write_smp(self.path("804.smp"), [np.zeros(804)])
        write_smp(self.path("642.smp"), [np.zeros(642)])
        cases = [
            (["641.smp", "--mesh", "642.surf.gii"],
             "641.smp: has 641 vertices, but the mesh 642.surf.gii has 642: a mesh needs as many vertices as the "
             "maps have values"),
            (["804.smp", "--mesh", "642.surf.gii", "--mesh", "642.surf.gii"],
             "804.smp: has 804 vertices, but the meshes 642.surf.gii and 642.surf.gii have 1284 together: two meshes "
             "need as many vertices together as the maps have values"),
            # The right sum, of one file among two.
            (["642.smp", "804.smp", "--mesh", "642.surf.gii", "--mesh", "162.surf.gii"],
             "642.smp: has 642 vertices, but the meshes 642.surf.gii and 162.surf.gii have 804 together"),
            (["642.smp", "--mesh", "no-triangles.surf.gii"],
             "no-triangles.surf.gii: gives no surface mesh: it has no TRIANGLE array (a GIFTI surface, .surf.gii, "
             "has both)"),
            (["642.smp", "--mesh", "642.smp"], "642.smp: gives no surface mesh: it is not XML"),
            (["642.smp", "--map", "2"], "642.smp: has 1 maps: --map 2 is past them"),
        ]
        for args, sentence in cases:
            with self.subTest(args):
                result = run("view", *args, "-o", "page.html", cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("tessaweld: " + sentence, result.stderr)
                self.assertFalse(os.path.exists(self.path("page.html")))
                self.assertEqual(sorted(f for f in os.listdir(self.dir) if "tmp" in f), [])

    def test_mesh_in_every_encoding_as_nibabel_reads_it(self):
        # The page's blocks of points and triangles are nibabel's arrays, in
        # each of its three encodings.
        import base64
        import re
        write_smp(self.path("642.smp"), [np.arange(642)])
        for encoding in ("GIFTI_ENCODING_ASCII", "GIFTI_ENCODING_B64BIN", "GIFTI_ENCODING_B64GZ"):
            with self.subTest(encoding):
                write_sphere(self.path("s.surf.gii"), 3, encoding=encoding)
                result = run("view", "642.smp", "--mesh", "s.surf.gii", "-o", "p.html", "-f", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.path("p.html"), encoding="utf-8") as f:
                    page = f.read()
                read = nib.load(self.path("s.surf.gii"))
                for block, array, dtype in (("points", read.darrays[0].data, "<f4"),
                                            ("triangles", read.darrays[1].data, "<u4")):
                    text = re.search(r'id="mesh-0-%s">([^<]*)<' % block, page).group(1)
                    shown = np.frombuffer(base64.b64decode(text), dtype=dtype).reshape(-1, 3)
                    self.assertTrue(np.array_equal(shown, np.asarray(array).astype(dtype)), block)


@unittest.skipUnless(CHROMIUM, "no Chromium given")
class InTheBrowser(Folder):
    @classmethod
    def setUpClass(cls):
        cls.browser_dir = tempfile.mkdtemp(prefix="view-browser-")
        cls.page = Page(CHROMIUM, cls.browser_dir)
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        shutil.rmtree(cls.browser_dir)

    def open(self, page, shot):
        problems, title = self.page.open(page)
        self.assertEqual(problems, [])
        self.assertTrue(title.startswith("ready:"), title)
        return self.page.screenshot(os.path.join(SHOTS, shot))

    def region(self, pixels, selector, top=0.0, bottom=1.0):
        x, y, w, h = self.page.box(selector)
        return pixels[y + int(h * top):y + int(h * bottom), x:x + w]

    def colours(self, region):
        return len({tuple(c) for c in region.reshape(-1, 3)})

    def test_without_a_mesh_histograms_and_how_to_get_one(self):
        rng = np.random.default_rng(1)
        write_smp(self.path("a.smp"), [rng.normal(size=4000), rng.uniform(size=4000), np.full(4000, np.nan)],
                  names=["t map", "uniform", "none finite"])
        self.assertEqual(run("view", "a.smp", "-o", "a.html", cwd=self.dir).returncode, 0)
        pixels = self.open(self.path("a.html"), "no-mesh.png")
        shown = self.page.evaluate("document.body.innerText")
        self.assertIn("A mesh shows these maps on the surface", shown)
        self.assertIn("--mesh SURFACE.surf.gii", shown)
        self.assertEqual(self.page.evaluate("document.getElementById('surface').hidden"), True)
        self.assertIn("BSD-2-Clause", shown)
        # The bars of the histograms (#3b6fb6), in the first two cards; the
        # map without finite values says so.
        bars = []
        for card in (1, 2, 3):
            region = self.region(pixels, ".map:nth-child(%d) canvas" % card)
            bars.append(int(np.all(region == (0x3b, 0x6f, 0xb6), axis=2).sum()))
        self.assertGreater(bars[0], 2000)
        self.assertGreater(bars[1], 2000)
        self.assertEqual(bars[2], 0)
        self.assertIn("NaN\t4000", shown)

    def test_one_mesh_a_coloured_surface_and_a_colour_bar(self):
        points = write_sphere(self.path("lh.surf.gii"), 5, structure="CortexLeft")
        write_smp(self.path("lh.smp"), smooth_maps(points, 3))
        self.assertEqual(run("view", "lh.smp", "--mesh", "lh.surf.gii", "-o", "lh.html", cwd=self.dir).returncode, 0)
        pixels = self.open(self.path("lh.html"), "one-mesh.png")
        surface = self.region(pixels, "#surface-canvas", 0, 0.8)
        self.assertGreater(self.colours(surface), 1000)
        # The colour bar: a row of the lowest fifth with a gradient.
        bar = self.region(pixels, "#surface-canvas", 0.8, 1)
        self.assertGreater(max(self.colours(row) for row in bar), 150)
        # Another map draws another picture.
        self.assertEqual(self.page.evaluate("document.getElementById('map-picker').options.length"), 3)
        self.page.evaluate("(() => { const p = document.getElementById('map-picker'); p.value = '2';"
                           " p.dispatchEvent(new Event('change')); })()")
        self.page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        other = self.region(self.page.screenshot(os.path.join(SHOTS, "one-mesh-map-3.png")), "#surface-canvas", 0, 0.8)
        self.assertGreater(np.abs(other.astype(int) - surface.astype(int)).sum(axis=2).astype(bool).mean(), 0.05)

    def test_two_meshes_each_with_its_part_of_a_merged_file(self):
        left = write_sphere(self.path("lh.surf.gii"), 4, centre=(-60, 0, 0), structure="CortexLeft")
        right = write_sphere(self.path("rh.surf.gii"), 4, centre=(60, 0, 0), structure="CortexRight")
        # 0 on the first mesh, 1 on the second: viridis's dark purple and
        # its yellow.
        step = np.concatenate([np.zeros(len(left)), np.ones(len(right))])
        write_smp(self.path("both.smp"), [step] + smooth_maps(np.vstack([left, right]), 1))
        result = run("view", "both.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "-o", "both.html",
                     cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        pixels = self.open(self.path("both.html"), "two-meshes.png")
        surface = self.region(pixels, "#surface-canvas", 0, 0.8).astype(int)
        half = surface.shape[1] // 2
        drawn = np.abs(surface - 255).sum(axis=2) > 30  # not the white background
        for side, part in (("left", np.s_[:, :half]), ("right", np.s_[:, half:])):
            self.assertGreater(drawn[part].mean(), 0.1, side + " hemisphere not drawn")
        mean_left = surface[:, :half][drawn[:, :half]].mean(axis=0)
        mean_right = surface[:, half:][drawn[:, half:]].mean(axis=0)
        # Yellow has far more red and green than purple.
        self.assertGreater(mean_right[0] + mean_right[1], 2 * (mean_left[0] + mean_left[1]), (mean_left, mean_right))

    def test_maps_past_the_budget_are_listed_with_how_to_choose(self):
        # 26 maps of 327,684 values: 25 fit 32 MiB.
        count = 2 * ICOSPHERE[7]
        write_smp(self.path("big.smp"), [np.full(count, i, np.float32) for i in range(26)])
        self.assertEqual(run("view", "big.smp", "-o", "big.html", cwd=self.dir).returncode, 0)
        self.open(self.path("big.html"), "budget.png")
        shown = self.page.evaluate("document.body.innerText")
        self.assertIn("Not on this page, which carries at most 32 MiB of values (8388608 values): map 26 (map 26, "
                      "type 1). Choose the maps that a page shows with --map N", shown)
        self.assertEqual(self.page.evaluate("document.querySelectorAll('.map').length"), 25)
        self.assertEqual(run("view", "big.smp", "--map", "26", "--map", "3", "-o", "chosen.html", cwd=self.dir)
                         .returncode, 0)
        self.open(self.path("chosen.html"), "budget-chosen.png")
        titles = self.page.evaluate("Array.from(document.querySelectorAll('.map h3')).map(h => h.textContent)")
        self.assertEqual(titles, ["map 26: map 26, type 1", "map 3: map 3, type 1"])

    def test_a_mesh_without_maps_to_draw(self):
        # A file of no maps: the mesh alone, and no error.
        write_sphere(self.path("s.surf.gii"), 2)
        with open(self.path("none.smp"), "wb") as f:
            f.write(struct.pack("<hih", 5, 162, 0) + b"s.srf\0")
        result = run("view", "none.smp", "--mesh", "s.surf.gii", "-o", "none.html", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        pixels = self.open(self.path("none.html"), "no-maps.png")
        self.assertEqual(self.page.evaluate("document.getElementById('surface-controls').hidden"), True)
        self.assertGreater(self.colours(self.region(pixels, "#surface-canvas")), 50)

    def test_large_merged_file_on_two_meshes(self):
        # 2 x 163,842 vertices, 4 maps: what the benchmark times.
        left = write_sphere(self.path("lh.surf.gii"), 7, centre=(-60, 0, 0))
        right = write_sphere(self.path("rh.surf.gii"), 7, centre=(60, 0, 0))
        write_smp(self.path("big.smp"), smooth_maps(np.vstack([left, right]), 4))
        self.assertEqual(run("view", "big.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "-o", "big.html",
                             cwd=self.dir).returncode, 0)
        pixels = self.open(self.path("big.html"), "large.png")
        self.assertGreater(self.colours(self.region(pixels, "#surface-canvas", 0, 0.8)), 1000)

    def test_our_exports_open_in_niivue_as_in_workbench(self):
        # The page's niivue reads our GIFTI export's structure (written as
        # Workbench writes it, in CDATA) and takes from our CIFTI export, for
        # each of two meshes whose structures Workbench wrote, the values of
        # its own structure. (A mesh's structure that is no CDATA, as nibabel
        # writes it, niivue does not see.)
        import base64
        left = write_sphere(self.path("lh.surf.gii"), 3)
        right = write_sphere(self.path("rh.surf.gii"), 2)
        for mesh, structure in (("lh.surf.gii", "CORTEX_LEFT"), ("rh.surf.gii", "CORTEX_RIGHT")):
            subprocess.run(["wb_command", "-set-structure", mesh, structure], cwd=self.dir, check=True)
        lh, rh = smooth_maps(left, 2), [m + 100 for m in smooth_maps(right, 2)]
        write_smp(self.path("lh.smp"), lh)
        write_smp(self.path("rh.smp"), rh)
        for args in (["lh.smp", "-o", "lh.func.gii", "--structure", "CortexLeft"],
                     ["lh.smp", "rh.smp", "-o", "both.dscalar.nii", "--structure", "CortexLeft", "--structure",
                      "CortexRight"], ["lh.smp", "-o", "page.html"]):
            result = run("export" if args[-2:] != ["-o", "page.html"] else "view", *args, cwd=self.dir)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.open(self.path("page.html"), "niivue-exports.png")

        def encoded(name):
            with open(self.path(name), "rb") as f:
                return base64.b64encode(f.read()).decode()
        told = self.page.evaluate("""(async () => {
            const bytes = text => Uint8Array.from(atob(text), c => c.charCodeAt(0)).buffer;
            const canvas = document.body.appendChild(document.createElement("canvas"));
            const nv = new niivue.Niivue();
            await nv.attachToCanvas(canvas);
            const told = {};
            for (const [name, mesh] of [["lh", "%s"], ["rh", "%s"]]) {
                const read = await niivue.NVMesh.readMesh(bytes(mesh), name + ".surf.gii", nv.gl);
                const layer = await niivue.NVMeshLoaders.readLayer("both.dscalar.nii", bytes("%s"), read);
                told[name] = {structure: read.anatomicalStructurePrimary, frames: layer.nFrame4D,
                              values: Array.from(layer.values)};
            }
            const gifti = await niivue.NVMeshLoaders.readGII(bytes("%s"));
            told.gifti = {structure: gifti.anatomicalStructurePrimary, values: Array.from(gifti.scalars)};
            return told;
        })()""" % (encoded("lh.surf.gii"), encoded("rh.surf.gii"), encoded("both.dscalar.nii"),
                   encoded("lh.func.gii")), wait=True)
        self.assertEqual(told["gifti"]["structure"], "CORTEXLEFT")
        self.assertTrue(np.array_equal(np.float32(told["gifti"]["values"]), np.float32(np.concatenate(lh))))
        for name, maps, structure in (("lh", lh, "CORTEXLEFT"), ("rh", rh, "CORTEXRIGHT")):
            self.assertEqual(told[name]["frames"], 2)
            self.assertEqual(told[name]["structure"], structure)
            self.assertTrue(np.array_equal(np.float32(told[name]["values"]), np.float32(np.concatenate(maps))), name)

    def test_a_script_error_is_caught(self):
        # The harness itself: a page whose script fails is told as such.
        write_smp(self.path("a.smp"), [np.arange(10)])
        self.assertEqual(run("view", "a.smp", "-o", "a.html", cwd=self.dir).returncode, 0)
        with open(self.path("a.html"), encoding="utf-8") as f:
            page = f.read()
        with open(self.path("broken.html"), "w", encoding="utf-8") as f:
            f.write(page.replace("showFiles();\n", "showFiles(); notDefinedAnywhere();\n", 1))
        problems, title = self.page.open(self.path("broken.html"))
        self.assertTrue(title.startswith("error:") and "notDefinedAnywhere" in title, title)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""The conversions' benchmark: a script to run by hand, not a test.

    bench/convert_bench.py [BUILD_DIR] [--rounds N] [--pause S] [--results DIR] [--only SHAPES]

Each program does the same job as the one it is compared with: it reads one
format and writes the other. For a merged SMP file of two hemispheres
(version 5, 64 maps of random 32-bit floats, 2 x 163,842 vertices, 2 x 42 MB,
and 2 x 256 MB), in BUILD_DIR/convert_bench (default build/native):

    import-E          tessaweld import MERGED.func.gii -o BACK.smp
    nibabel-import-E  nibabel.load of that GIFTI file, its arrays written as
                      an SMP file (scripts/smp.py)
    wb-E              wb_command -gifti-convert E of that GIFTI file to another
    export-E          tessaweld export MERGED.smp -o OUT.func.gii --encoding E
    nibabel-export-E  the SMP file read (scripts/smp.py), its maps saved by
                      nibabel as GIFTI in encoding E
    import-cifti, nibabel-import-cifti, export-cifti, nibabel-export-cifti:
                      the same for one dscalar of both hemispheres

for E in gzip, base64 and ascii (ascii at 2 x 42 MB only: nibabel and
Workbench take minutes for 512 MB of it). Every program runs once a round,
in a random order, the files in the page cache; ratios are taken per round
and given as the median (lowest-highest). Every import of ours is compared
with the SMP file it came from. Peak is the peak resident memory, "larger"
the larger of what the program read and what it wrote. Writes
DIR/convert_bench.csv (default DIR bench/results) and prints the Markdown
tables of docs/conversion.md and the goals: import at most 0.7 x nibabel's
time for gzip and base64, 0.9 x for ASCII; peak at most 1.2 x the larger of
input and output; exports faster than nibabel's. Exits 1 when a goal is missed.
"""
import os
import sys

import bench_runner as br

ENCODINGS = {"gzip": ("GIFTI_ENCODING_B64GZ", "GZIP_BASE64_BINARY"),
             "base64": ("GIFTI_ENCODING_B64BIN", "BASE64_BINARY"),
             "ascii": ("GIFTI_ENCODING_ASCII", "ASCII")}
MAPS = 64
SHAPES = (("2 x 42 MB", 163842), ("2 x 256 MB", br.vertices_for(256, MAPS)))
IMPORT_GOAL = {"gzip": 0.7, "base64": 0.7, "ascii": 0.9, "cifti": 0.7}
PEAK_GOAL = 1.2

# nibabel doing the import's job: the GIFTI file read, its arrays written as
# an SMP file with the defaults an import without a template takes.
NIBABEL_IMPORT_GIFTI = """import sys, numpy, nibabel, smp
image = nibabel.load(sys.argv[1])
maps = [{"type": 1, "text2": a.meta.get("Name", ""), "values": numpy.asarray(a.data, "<f4").tobytes()}
        for a in image.darrays]
with open(sys.argv[2], "wb") as out:
    out.write(smp.encode({"version": 5, "vertex_count": len(image.darrays[0].data), "surface": "", "maps": maps}))
"""
# nibabel doing the export's job: the SMP file read, its maps saved as GIFTI.
NIBABEL_EXPORT_GIFTI = """import sys, numpy, nibabel, smp
from nibabel import gifti
record = smp.read(sys.argv[1])
image = gifti.GiftiImage()
for m in record["maps"]:
    image.add_gifti_data_array(gifti.GiftiDataArray(numpy.frombuffer(m["values"], "<f4"), encoding=sys.argv[3],
                                                    meta=gifti.GiftiMetaData({"Name": m["text2"]})))
nibabel.save(image, sys.argv[2])
"""
NIBABEL_IMPORT_CIFTI = """import sys, numpy, nibabel, smp
image = nibabel.load(sys.argv[1])
data = numpy.asarray(image.dataobj, "<f4")
names = list(image.header.get_axis(0).name)
maps = [{"type": 1, "text2": names[i], "values": data[i].tobytes()} for i in range(data.shape[0])]
with open(sys.argv[2], "wb") as out:
    out.write(smp.encode({"version": 5, "vertex_count": data.shape[1], "surface": "", "maps": maps}))
"""
NIBABEL_EXPORT_CIFTI = """import sys, numpy, nibabel, smp
from nibabel import cifti2
left, right = smp.read(sys.argv[1]), smp.read(sys.argv[2])
values = numpy.stack([numpy.concatenate([numpy.frombuffer(a["values"], "<f4"), numpy.frombuffer(b["values"], "<f4")])
                      for a, b in zip(left["maps"], right["maps"])])
models = (cifti2.BrainModelAxis.from_surface(numpy.arange(left["vertex_count"]), left["vertex_count"], "CortexLeft") +
          cifti2.BrainModelAxis.from_surface(numpy.arange(right["vertex_count"]), right["vertex_count"], "CortexRight"))
scalars = cifti2.ScalarAxis([m["text2"] for m in left["maps"]])
nibabel.save(cifti2.Cifti2Image(values, header=(scalars, models)), sys.argv[3])
"""


def measure(build, wine, scratch, shape, rounds, pause):
    label, hemisphere = shape
    tool = os.path.join(build, "tool", "tessaweld")
    f = lambda name: os.path.join(scratch, name)  # noqa: E731
    python = ["env", f"PYTHONPATH={os.path.join(br.ROOT, 'scripts')}", "/usr/bin/python3", "-c"]
    br.write_input(f("left.smp"), 1, "LH", hemisphere, MAPS)
    br.write_input(f("right.smp"), 2, "RH", hemisphere, MAPS)
    br.make([tool, "merge", f("left.smp"), f("right.smp"), "-o", f("merged.smp"), "-q"])
    commands, outputs, expected, io = {}, {}, {}, {}

    def add(name, command, inputs, output, wanted=None):
        commands[name], outputs[name], io[name] = command, [output], (inputs, output)
        if wanted:
            expected[name] = [wanted]

    for encoding, (nibabel_name, wb_name) in ENCODINGS.items():
        if encoding == "ascii" and hemisphere > 200000:
            continue
        gii = f(f"merged-{encoding}.func.gii")
        br.make([tool, "export", f("merged.smp"), "-o", gii, "--encoding", encoding, "--structure", "CortexLeft",
                 "-q"])
        add(f"import-{encoding}", [tool, "import", gii, "-o", f(f"back-{encoding}.smp"), "-q"], [gii],
            f(f"back-{encoding}.smp"), f("merged.smp"))
        add(f"nibabel-import-{encoding}", python + [NIBABEL_IMPORT_GIFTI, gii, f(f"nib-{encoding}.smp")], [gii],
            f(f"nib-{encoding}.smp"))
        add(f"wb-{encoding}", ["wb_command", "-gifti-convert", wb_name, gii, f(f"wb-{encoding}.func.gii")], [gii],
            f(f"wb-{encoding}.func.gii"))
        add(f"export-{encoding}", [tool, "export", f("merged.smp"), "-o", f(f"out-{encoding}.func.gii"), "--encoding",
                                   encoding, "--structure", "CortexLeft", "-q"],
            [f("merged.smp")], f(f"out-{encoding}.func.gii"))
        add(f"nibabel-export-{encoding}", python + [NIBABEL_EXPORT_GIFTI, f("merged.smp"),
                                                    f(f"nib-{encoding}.func.gii"), nibabel_name],
            [f("merged.smp")], f(f"nib-{encoding}.func.gii"))
    both = f("both.dscalar.nii")
    br.make([tool, "export", f("left.smp"), f("right.smp"), "-o", both, "--structure", "CortexLeft", "--structure",
             "CortexRight", "-q"])
    add("import-cifti", [tool, "import", both, "-o", f("back-cifti.smp"), "-q"], [both], f("back-cifti.smp"),
        f("merged.smp"))
    add("nibabel-import-cifti", python + [NIBABEL_IMPORT_CIFTI, both, f("nib-cifti.smp")], [both], f("nib-cifti.smp"))
    add("export-cifti", [tool, "export", f("left.smp"), f("right.smp"), "-o", f("out.dscalar.nii"), "--structure",
                         "CortexLeft", "--structure", "CortexRight", "-q"],
        [f("left.smp"), f("right.smp")], f("out.dscalar.nii"))
    add("nibabel-export-cifti", python + [NIBABEL_EXPORT_CIFTI, f("left.smp"), f("right.smp"), f("nib.dscalar.nii")],
        [f("left.smp"), f("right.smp")], f("nib.dscalar.nii"))

    # The sizes of what each program reads and writes, from an untimed run.
    larger = {}
    for name, command in commands.items():
        br.make(command)
        inputs, output = io[name]
        larger[name] = max(sum(os.path.getsize(i) for i in inputs), os.path.getsize(output))
        br.remove(output)
    for name in commands:
        br.warm(*io[name][0])
    runs = br.run_rounds(commands, rounds, pause, scratch, outputs, expected)
    rows = br.rows_of(label, runs, series="convert", inputs=2, vertices=2 * hemisphere, maps=MAPS,
                      inputs_bytes=os.path.getsize(f("merged.smp")))
    for row in rows:
        row["larger_bytes"] = larger[row["program"]]
    br.remove(*[f(name) for name in os.listdir(scratch)])
    return rows


def report(rows):
    met = True
    for label, programs in br.by_program(rows).items():
        print(f"\n{label}, 64 maps: seconds (median of {next(iter(programs.values()))['rounds']} rounds), "
              "ratios per round, peak resident memory")
        lines = []
        for kind in list(ENCODINGS) + ["cifti"]:
            for job in ("import", "export"):
                ours = programs.get(f"{job}-{kind}")
                theirs = programs.get(f"nibabel-{job}-{kind}")
                if not ours or not theirs:
                    continue
                wb = programs.get(f"wb-{kind}")
                to_nibabel = br.ratios(ours, theirs)
                peak = ours["peak_rss_bytes"] / ours["larger_bytes"]
                lines.append([f"{job}, {kind}", f"{ours['median_s']:.2f}", f"{theirs['median_s']:.2f}",
                              f"{wb['median_s']:.2f}" if wb else "",
                              br.ratio_text(to_nibabel), br.ratio_text(br.ratios(ours, wb)) if wb else "",
                              f"{ours['peak_rss_bytes'] / br.MiB:.0f}", f"{theirs['peak_rss_bytes'] / br.MiB:.0f}",
                              f"{peak:.2f}"])
                limit = IMPORT_GOAL[kind] if job == "import" else 1.0
                ratio = br.spread(to_nibabel)[0]
                met &= br.goal(f"{label} {job} {kind} vs nibabel", ratio, limit, f"{ratio:.2f} x (<= {limit})")
                met &= br.goal(f"{label} {job} {kind} peak / larger", peak, PEAK_GOAL, f"{peak:.2f} (<= {PEAK_GOAL})")
        br.table(["job", "ours, s", "nibabel, s", "wb_command, s", "ours / nibabel", "ours / wb_command",
                  "our peak, MiB", "nibabel's, MiB", "our peak / larger"], lines)
    return met


def draw(rows, path):
    """No chart: the tables say it."""


if __name__ == "__main__":
    parser = br.arguments(__doc__, "convert_bench", rounds=3, pause=1.0)
    args = parser.parse_args()
    args.windows = "none"
    br.require(args.build, "tool/tessaweld")
    br.run_benchmark(args, "convert_bench", SHAPES, measure, draw, report, [])

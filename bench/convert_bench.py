#!/usr/bin/python3
"""The conversions' benchmark: a script to run by hand, not a test.

    bench/convert_bench.py [BUILD_DIR] [--rounds N] [--results DIR] [--small-only]

Two hemispheres' SMP files of version 5 (random 32-bit floats, 64 maps), of
42 MB (163,842 vertices) and of 256 MB each, in BUILD_DIR/convert-bench
(default build/native), converted in N rounds (default 3) by:

    export-E      tessaweld export LEFT.smp -o LEFT.func.gii --encoding E
    import-E      tessaweld import LEFT.func.gii -o BACK.smp
    nibabel-E     nibabel's load and save of that GIFTI file, in encoding E
    wb-E          wb_command -gifti-convert E of that GIFTI file
    export-cifti  tessaweld export LEFT.smp RIGHT.smp -o BOTH.dscalar.nii
    import-cifti  tessaweld import BOTH.dscalar.nii -o MERGED.smp
    nibabel-cifti nibabel's load and save of that dscalar file

for E in gzip, base64 and ascii (ascii at 42 MB only: nibabel and Workbench
take minutes for 256 MB of it), the files in the page cache, the programs of
a round in a random order. Prints per shape the median seconds and peak
resident memory of each, and the ratios of ours to nibabel's and
Workbench's; checks that every import gives back its input. Writes
DIR/convert_bench.csv (default DIR bench/results). The goals: faster than
nibabel and wb_command for every encoding, and a peak memory of at most
1.5 x the larger of input and output.
"""
import argparse
import csv
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys

import bench_runner as br

ENCODINGS = {"gzip": ("GIFTI_ENCODING_B64GZ", "GZIP_BASE64_BINARY"),
             "base64": ("GIFTI_ENCODING_B64BIN", "BASE64_BINARY"),
             "ascii": ("GIFTI_ENCODING_ASCII", "ASCII")}
SHAPES = (("42 MB", 163842), ("256 MB", br.vertices_for(256, 64)))
MAPS = 64

NIBABEL_GIFTI = """import sys, nibabel
image = nibabel.load(sys.argv[1])
for array in image.darrays:
    array.encoding = sys.argv[3]
nibabel.save(image, sys.argv[2])
"""
NIBABEL_CIFTI = """import sys, nibabel
image = nibabel.load(sys.argv[1])
nibabel.save(nibabel.Cifti2Image(image.get_fdata(dtype='float32'), header=image.header), sys.argv[2])
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(br.ROOT, "build", "native"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--results", default=os.path.join(br.HERE, "results"))
    parser.add_argument("--small-only", action="store_true")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tool", "tessaweld")
    scratch = os.path.join(args.build, "convert-bench")
    br.fresh_folder(scratch)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    rows = []
    for label, vertices in SHAPES[:1] if args.small_only else SHAPES:
        f = lambda name: os.path.join(scratch, name)  # noqa: E731
        br.write_input(f("left.smp"), 1, "LH", vertices, MAPS)
        br.write_input(f("right.smp"), 2, "RH", vertices, MAPS)
        size = os.path.getsize(f("left.smp"))
        commands = {}
        for encoding, (nibabel_name, wb_name) in ENCODINGS.items():
            if encoding == "ascii" and vertices > 200000:
                continue
            gii = f(f"left-{encoding}.func.gii")
            subprocess.run([tool, "export", f("left.smp"), "-o", gii, "--encoding", encoding, "-f", "-q"], check=True)
            commands[f"export-{encoding}"] = [tool, "export", f("left.smp"), "-o", f(f"out-{encoding}.func.gii"),
                                              "--encoding", encoding, "-f", "-q"]
            commands[f"import-{encoding}"] = [tool, "import", gii, "-o", f(f"back-{encoding}.smp"), "-f", "-q"]
            commands[f"nibabel-{encoding}"] = ["/usr/bin/python3", "-c", NIBABEL_GIFTI, gii, f(f"nib-{encoding}.func.gii"),
                                               nibabel_name]
            commands[f"wb-{encoding}"] = ["wb_command", "-gifti-convert", wb_name, gii, f(f"wb-{encoding}.func.gii")]
        both = f("both.dscalar.nii")
        subprocess.run([tool, "export", f("left.smp"), f("right.smp"), "-o", both, "-f", "-q"], check=True)
        subprocess.run([tool, "merge", f("left.smp"), f("right.smp"), "-o", f("merged.smp"), "-f", "-q"], check=True)
        commands["export-cifti"] = [tool, "export", f("left.smp"), f("right.smp"), "-o", f("out.dscalar.nii"),
                                    "-f", "-q"]
        commands["import-cifti"] = [tool, "import", both, "-o", f("back-cifti.smp"), "-f", "-q"]
        commands["nibabel-cifti"] = ["/usr/bin/python3", "-c", NIBABEL_CIFTI, both, f("nib.dscalar.nii")]
        io = {}
        for name, command in commands.items():
            kind = name.split("-", 1)[1]
            gii = f(f"left-{kind}.func.gii")
            if name.startswith("export"):
                io[name] = ([f("left.smp")] + ([f("right.smp")] if kind == "cifti" else []),
                            command[command.index("-o") + 1])
            elif name.startswith("import"):
                io[name] = ([both if kind == "cifti" else gii], command[command.index("-o") + 1])
            elif name == "nibabel-cifti":
                io[name] = ([both], f("nib.dscalar.nii"))
            else:
                io[name] = ([gii], command[-1] if name.startswith("wb") else command[-2])
        runs = {name: [] for name in commands}
        for _ in range(args.rounds):
            order = list(commands)
            random.shuffle(order)
            for name in order:
                br.warm(*[a for a in commands[name] if os.path.isfile(a)])
                run = timed(commands[name], f("stats"), env)
                if run.status != 0:
                    sys.exit(f"{name} failed")
                runs[name].append(run)
        for name in runs:
            if name.startswith("import-"):
                expected = f("merged.smp") if name == "import-cifti" else f("left.smp")
                if not filecmp.cmp(commands[name][4], expected, shallow=False):
                    sys.exit(f"{name} did not give back its input")
        for name, done in runs.items():
            # The larger of what the program read (all its inputs) and what it wrote.
            inputs, output = io[name]
            read = sum(os.path.getsize(a) for a in inputs)
            written = os.path.getsize(output)
            rows.append({"shape": label, "program": name, "seconds": statistics.median(r.seconds for r in done),
                         "peak_mib": max(r.peak for r in done) / br.MiB,
                         "larger_mb": max(read, written) / br.MB})
        report(label, size, rows, scratch, commands)
        br.remove(*[os.path.join(scratch, n) for n in os.listdir(scratch)])
    os.makedirs(args.results, exist_ok=True)
    with open(os.path.join(args.results, "convert_bench.csv"), "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    shutil.rmtree(scratch, ignore_errors=True)


class Run:
    def __init__(self, status, seconds, peak):
        self.status, self.seconds, self.peak = status, seconds, peak


def timed(command, stats, env):
    import time
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v", "-o", stats] + command, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - start
    peak = 0
    with open(stats) as f:
        for line in f:
            if "Maximum resident set size" in line:
                peak = int(line.rsplit(":", 1)[1]) * 1024
    return Run(done.returncode, seconds, peak)


def report(label, size, rows, scratch, commands):
    mine = {r["program"]: r for r in rows if r["shape"] == label}
    print(f"\n{label}: one hemisphere's SMP file {size / br.MB:.1f} MB, {MAPS} maps")
    print(f"{'program':16} {'seconds':>8} {'peak MiB':>9} {'larger of in/out MB':>20} {'peak / larger':>14}")
    for name, row in mine.items():
        ratio = row["peak_mib"] * br.MiB / (row["larger_mb"] * br.MB)
        print(f"{name:16} {row['seconds']:8.2f} {row['peak_mib']:9.1f} {row['larger_mb']:20.1f} {ratio:14.2f}")
    for kind in list(ENCODINGS) + ["cifti"]:
        if f"export-{kind}" not in mine:
            continue
        for other in ("nibabel", "wb"):
            if f"{other}-{kind}" not in mine:
                continue
            base = mine[f"{other}-{kind}"]["seconds"]
            print(f"  {kind}: export {mine[f'export-{kind}']['seconds'] / base:.2f} x {other}, "
                  f"import {mine[f'import-{kind}']['seconds'] / base:.2f} x {other}")


if __name__ == "__main__":
    main()

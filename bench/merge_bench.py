#!/usr/bin/python3
"""The merge benchmark: a script to run by hand, not a test.

    bench/merge_bench.py [BUILD_DIR] [--runs N] [--pause SECONDS] [--results DIR]
                         [--only SHAPE,...] [--redraw]

Merges pairs of equal-shaped SMP files of version 5 (made with scripts/smp.py,
random 32-bit floats) in BUILD_DIR/merge-bench (default build/native), in two
series that share the shape 2 x 256 MB with 64 maps:

    size   inputs of 2 x 4, 16, 64, 256 and 512 MB, 64 maps each
    maps   inputs of 2 x 256 MB with 1, 4, 64, 4096 and 32767 maps

Each shape is timed with four programs, in turns (the order rotates from run
to run), N runs each (default 7), the inputs in the page cache:

    plugin_merge FIRST SECOND OUT     the plug-in's merge, mergeSMPFiles, as a
                                      program
    merge_floor FIRST SECOND OUT      the floor of the merge's design: its three
                                      loads' value blocks read into fresh blocks
                                      and the output written, no merge
    bench/reference_merge.py ...      a numpy merge as a Python user writes it
    cat FIRST SECOND > OUT            the bytes copied inside the kernel

The first run checks that the merge, the floor and the reference wrote the
same file. Every output is removed after its run, untimed; --pause waits that
long after each program (fresh memory is slower on some machines right after
memory was freed). Prints medians of the wall-clock times, ratios and peak
resident memory (from /usr/bin/time -v, as a multiple of the two inputs),
checks the goals (merge <= 1.3 x the floor on 2 x 256 MB; peak memory <= 1.55
x the inputs for 1, 4, 64 and 4096 maps), and writes DIR/merge_bench.csv and
DIR/merge_bench.svg (default DIR: bench/results); --redraw only draws the
chart again from DIR/merge_bench.csv. Needs Debian's python3-numpy
and python3-matplotlib, hence /usr/bin/python3, and the targets plugin_merge
and merge_floor built. Exit status 1 when a goal is missed.
"""
import argparse
import csv
import filecmp
import os
import statistics
import subprocess
import sys
import time

try:
    import matplotlib
    import numpy as np
except ImportError as missing:
    sys.exit(f"merge_bench.py needs numpy and matplotlib ({missing}): "
             "apt-get install python3-numpy python3-matplotlib")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import smp  # noqa: E402

MB = 10**6
VERSION = 5
MAP_TYPES = (1, 2, 3, 4)
SIZE_SERIES = [(file_mb, 64) for file_mb in (4, 16, 64, 256, 512)]
MAP_SERIES = [(256, maps) for maps in (1, 4, 64, 4096, 32767)]
KEY_SHAPE = (256, 64)
TIME_GOAL = 1.3            # merge / floor on the key shape
MEMORY_GOAL = 1.55         # peak resident memory / inputs
MEMORY_GOAL_MAPS = (1, 4, 64, 4096)
PROGRAMS = ("merge", "floor", "reference", "cat")
LABELS = {"merge": "plug-in merge", "floor": "floor (merge_floor)",
          "reference": "numpy reference", "cat": "cat"}


def shape_name(file_mb, maps):
    return f"2x{file_mb}MB-{maps}maps"


def make_input(path, seed, hemisphere, file_mb, maps):
    """A file of about file_mb MB of values in maps maps."""
    vertices = file_mb * MB // (4 * maps)
    rng = np.random.default_rng(seed)
    values = rng.standard_normal(vertices * maps, dtype=np.float32).tobytes()
    block = 4 * vertices
    records = [{"type": MAP_TYPES[i % len(MAP_TYPES)], "text1": f"condition {i}",
                "text2": f"{hemisphere}: map {i}", "values": values[i * block:(i + 1) * block]}
               for i in range(maps)]
    data = smp.encode({"version": VERSION, "vertex_count": vertices,
                       "surface": f"{hemisphere}_inflated.srf", "maps": records})
    with open(path, "wb") as f:
        f.write(data)


def timed(command, stats_path):
    """Runs command under /usr/bin/time -v: (seconds, peak RSS in bytes)."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-v", "-o", stats_path] + command, check=True,
                   stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    with open(stats_path) as f:
        for line in f:
            if "Maximum resident set size" in line:
                rss = int(line.split(":")[1]) * 1024
    return seconds, rss


def commands(build, first, second, outputs):
    # The reference runs without the OpenBLAS settings of this machine, which
    # are not a Python user's.
    reference_env = ["env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE"]
    return {
        "merge": [os.path.join(build, "bench", "plugin_merge"), first, second, outputs["merge"]],
        "floor": [os.path.join(build, "bench", "merge_floor"), first, second, outputs["floor"]],
        "reference": reference_env + ["/usr/bin/python3", os.path.join(HERE, "reference_merge.py"),
                                      first, second, outputs["reference"]],
        "cat": ["sh", "-c", 'cat "$1" "$2" > "$3"', "sh", first, second, outputs["cat"]],
    }


def measure(build, scratch, file_mb, maps, runs, pause):
    """One shape: {program: (median seconds, peak RSS, every run's seconds)} and the
    inputs' size."""
    first, second = (os.path.join(scratch, name) for name in ("left.smp", "right.smp"))
    make_input(first, 1, "LH", file_mb, maps)
    make_input(second, 2, "RH", file_mb, maps)
    inputs = os.path.getsize(first) + os.path.getsize(second)
    for path in (first, second):  # into the page cache
        subprocess.run(["cat", path], check=True, stdout=subprocess.DEVNULL)
    stats = os.path.join(scratch, "time.txt")
    outputs = {name: os.path.join(scratch, f"out-{name}.smp") for name in PROGRAMS}
    run_commands = commands(build, first, second, outputs)
    seconds = {name: [] for name in PROGRAMS}
    peak = {name: [] for name in PROGRAMS}
    for run in range(runs):
        order = PROGRAMS[run % len(PROGRAMS):] + PROGRAMS[:run % len(PROGRAMS)]
        for name in order:
            took, rss = timed(run_commands[name], stats)
            seconds[name].append(took)
            peak[name].append(rss)
            if run > 0 or name == "cat":
                os.remove(outputs[name])
            if pause:
                time.sleep(pause)
        if run == 0:
            for name in ("floor", "reference"):
                if not filecmp.cmp(outputs["merge"], outputs[name], shallow=False):
                    sys.exit(f"{shape_name(file_mb, maps)}: plugin_merge and {name} wrote different files")
            for name in ("merge", "floor", "reference"):
                os.remove(outputs[name])
    for path in (first, second, stats):
        os.remove(path)
    return {name: (statistics.median(seconds[name]), max(peak[name]), seconds[name]) for name in PROGRAMS}, inputs


def draw(rows, path):
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (by_size, by_maps) = plt.subplots(1, 2, figsize=(11, 4.4))
    styles = {"merge": "o-", "floor": "s--", "reference": "^-", "cat": "x:"}
    sizes = [r for r in rows if r["series"] == "size"]
    for name in PROGRAMS:
        points = sorted((r["inputs_bytes"] / MB, r["median_s"]) for r in sizes if r["program"] == name)
        by_size.plot(*zip(*points), styles[name], label=LABELS[name])
    by_size.set_xscale("log", base=2)
    by_size.set_yscale("log")
    ticks = sorted({r["inputs_bytes"] / MB for r in sizes})
    by_size.set_xticks(ticks, [f"{t:.0f}" for t in ticks])
    by_size.minorticks_off()
    by_size.set_xlabel("both inputs, MB (64 maps)")
    by_size.set_ylabel("median wall-clock time, s")
    by_size.set_title("Time against input size")
    by_size.grid(True, which="both", alpha=0.3)
    by_size.legend()

    counts = [r for r in rows if r["series"] == "maps"]
    for name in ("merge", "floor", "reference"):
        points = sorted((r["maps"], r["peak_rss_bytes"] / r["inputs_bytes"]) for r in counts if r["program"] == name)
        by_maps.plot(*zip(*points), styles[name], label=LABELS[name])
    by_maps.axhline(MEMORY_GOAL, color="grey", linewidth=0.8, linestyle="-.", label=f"goal {MEMORY_GOAL} x")
    by_maps.set_xscale("log", base=2)
    ticks = sorted({r["maps"] for r in counts})
    by_maps.set_xticks(ticks, [str(t) for t in ticks])
    by_maps.set_xlabel("maps (2 x 256 MB)")
    by_maps.set_ylabel("peak resident memory / inputs")
    by_maps.set_ylim(0, 3)
    by_maps.set_title("Peak memory against map count")
    by_maps.grid(True, which="both", alpha=0.3)
    by_maps.legend()
    figure.tight_layout()
    figure.savefig(path, format="svg", metadata={"Date": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--pause", type=float, default=0.0)
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--only", help="shapes such as 2x256MB-64maps, comma-separated")
    parser.add_argument("--redraw", action="store_true", help="only draw the chart again from DIR's CSV")
    args = parser.parse_args()
    csv_path = os.path.join(args.results, "merge_bench.csv")
    if args.redraw:
        with open(csv_path, newline="") as f:
            rows = [dict(r, maps=int(r["maps"]), inputs_bytes=int(r["inputs_bytes"]), median_s=float(r["median_s"]),
                         peak_rss_bytes=int(r["peak_rss_bytes"])) for r in csv.DictReader(f)]
        draw(rows, os.path.join(args.results, "merge_bench.svg"))
        return
    for target in (("bench", "plugin_merge"), ("bench", "merge_floor")):
        if not os.access(os.path.join(args.build, *target), os.X_OK):
            sys.exit(f"{os.path.join(args.build, *target)} not found: build plugin_merge and merge_floor first")
    scratch = os.path.join(args.build, "merge-bench")
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(args.results, exist_ok=True)

    shapes = [("size", s) for s in SIZE_SERIES] + [("maps", s) for s in MAP_SERIES if s != KEY_SHAPE]
    if args.only:
        wanted = args.only.split(",")
        shapes = [(series, s) for series, s in shapes if shape_name(*s) in wanted]
    print(f"{args.runs} runs per program and shape, interleaved, pause {args.pause} s; "
          "median wall-clock time, peak RSS / inputs")
    rows = []
    results = {}
    for series, (file_mb, maps) in shapes:
        measured, inputs = measure(args.build, scratch, file_mb, maps, args.runs, args.pause)
        results[(file_mb, maps)] = measured
        for name in PROGRAMS:
            seconds, rss, every = measured[name]
            series_of_row = [series] + (["maps"] if (file_mb, maps) == KEY_SHAPE else [])
            for s in series_of_row:
                rows.append({"series": s, "file_mb": file_mb, "maps": maps, "inputs_bytes": inputs,
                             "program": name, "median_s": seconds, "peak_rss_bytes": rss, "runs": args.runs,
                             "seconds_in_run_order": " ".join(f"{t:.3f}" for t in every)})
        m = measured["merge"][0]
        print(f"{shape_name(file_mb, maps):20} " +
              "  ".join(f"{name} {measured[name][0]:6.3f} s {measured[name][1] / inputs:4.2f}x" for name in PROGRAMS) +
              f"   merge/floor {m / measured['floor'][0]:.2f}  /numpy {m / measured['reference'][0]:.2f}"
              f"  /cat {m / measured['cat'][0]:.2f}", flush=True)
    os.rmdir(scratch)

    with open(csv_path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    if all(any(r["series"] == s for r in rows) for s in ("size", "maps")):
        draw(rows, os.path.join(args.results, "merge_bench.svg"))

    missed = False
    if KEY_SHAPE in results:
        ratio = results[KEY_SHAPE]["merge"][0] / results[KEY_SHAPE]["floor"][0]
        missed |= ratio > TIME_GOAL
        print(f"goal: merge <= {TIME_GOAL} x floor on {shape_name(*KEY_SHAPE)}: {ratio:.2f} "
              f"{'met' if ratio <= TIME_GOAL else 'MISSED'}")
    for (file_mb, maps), measured in results.items():
        if file_mb == 256 and maps in MEMORY_GOAL_MAPS:
            inputs = next(r["inputs_bytes"] for r in rows if r["maps"] == maps and r["file_mb"] == file_mb)
            ratio = measured["merge"][1] / inputs
            missed |= ratio > MEMORY_GOAL
            print(f"goal: merge peak memory <= {MEMORY_GOAL} x inputs with {maps} maps: {ratio:.3f} "
                  f"{'met' if ratio <= MEMORY_GOAL else 'MISSED'}")
    sys.exit(1 if missed else 0)


if __name__ == "__main__":
    main()

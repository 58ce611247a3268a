#!/usr/bin/python3
"""The merge benchmark: a script to run by hand, not a test.

    bench/merge_bench.py [BUILD_DIR] [RUNS]

Makes two SMP files of one million vertices and 64 maps each (version 5,
about 256 MB each, with scripts/smp.py) in BUILD_DIR/merge-bench (default
build/native), then times, in turns and RUNS times each (default 5):

    tessaweld merge FIRST SECOND -o OUT
    cat FIRST SECOND > OUT            the floor: reading and writing the bytes
    bench/reference_merge.py ...      a numpy merge as a Python user writes it

Prints the median wall-clock times, the ratios of tessaweld merge to the other
two, and the peak resident memory (from /usr/bin/time -v) of the merge and of
the reference as a multiple of the two inputs' total size. Goals: the merge at
most 1.25 times the reference's time, and at most 1.6 times the inputs in
memory. Needs Debian's python3-numpy, hence /usr/bin/python3.
"""
import filecmp
import os
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import smp  # noqa: E402

VERTICES = 1000000
MAPS = 64
VERSION = 5
MAP_TYPES = (1, 2, 3, 4)
TIME_GOAL = 1.25
MEMORY_GOAL = 1.6


def make_input(path, seed, hemisphere):
    rng = np.random.default_rng(seed)
    maps = [{"type": MAP_TYPES[i % len(MAP_TYPES)],
             "text1": f"condition {i}",
             "text2": f"{hemisphere}: map {i}",
             "values": rng.standard_normal(VERTICES, dtype=np.float32).tobytes()}
            for i in range(MAPS)]
    data = smp.encode({"version": VERSION, "vertex_count": VERTICES,
                       "surface": f"{hemisphere}_inflated.srf", "maps": maps})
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


def main(build, runs):
    tool = os.path.join(build, "tool", "tessaweld")
    if not os.access(tool, os.X_OK):
        sys.exit(f"{tool} not found: build the tool first")
    scratch = os.path.join(build, "merge-bench")
    os.makedirs(scratch, exist_ok=True)
    first, second = (os.path.join(scratch, name) for name in ("left.smp", "right.smp"))
    make_input(first, 1, "LH")
    make_input(second, 2, "RH")
    inputs = os.path.getsize(first) + os.path.getsize(second)
    stats = os.path.join(scratch, "time.txt")

    # The reference runs without the OpenBLAS settings of this machine, which
    # are not a Python user's.
    reference_env = ["env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE"]
    outputs = {name: os.path.join(scratch, f"out-{name}.smp") for name in ("merge", "cat", "reference")}
    commands = {
        "merge": [tool, "merge", first, second, "-o", outputs["merge"]],
        "cat": ["sh", "-c", 'cat "$1" "$2" > "$3"', "sh", first, second, outputs["cat"]],
        "reference": reference_env + ["/usr/bin/python3", os.path.join(HERE, "reference_merge.py"),
                                      first, second, outputs["reference"]],
    }
    seconds = {name: [] for name in commands}
    peak = {name: 0 for name in commands}
    for run in range(runs):
        for name, command in commands.items():
            took, rss = timed(command, stats)
            seconds[name].append(took)
            peak[name] = max(peak[name], rss)
        if run == 0 and not filecmp.cmp(outputs["merge"], outputs["reference"], shallow=False):
            sys.exit("tessaweld merge and the reference wrote different files")
        for path in outputs.values():
            os.remove(path)
    os.remove(stats)

    median = {name: statistics.median(times) for name, times in seconds.items()}
    print(f"inputs: 2 files of {VERTICES} vertices and {MAPS} maps, version {VERSION}, "
          f"{inputs / 2 / 2**20:.0f} MiB each; {runs} runs each, median wall-clock time")
    labels = {"merge": "tessaweld merge", "cat": "cat FIRST SECOND > OUT", "reference": "numpy reference"}
    for name in commands:
        line = f"  {labels[name]:24} {median[name]:6.3f} s"
        if name != "cat":
            line += f"   peak RSS {peak[name] / 2**20:5.0f} MiB = {peak[name] / inputs:.2f} x inputs"
        print(line)
    time_ratio = median["merge"] / median["reference"]
    memory_ratio = peak["merge"] / inputs
    print(f"merge / reference: {time_ratio:.2f} (goal <= {TIME_GOAL}) "
          f"{'met' if time_ratio <= TIME_GOAL else 'MISSED'}")
    print(f"merge / cat:       {median['merge'] / median['cat']:.2f}")
    print(f"merge memory:      {memory_ratio:.2f} x inputs (goal <= {MEMORY_GOAL}) "
          f"{'met' if memory_ratio <= MEMORY_GOAL else 'MISSED'}")


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) > 2 or any(a in ("-h", "--help") for a in args):
        sys.exit(__doc__)
    main(args[0] if args else os.path.join(ROOT, "build", "native"),
         int(args[1]) if len(args) > 1 else 5)

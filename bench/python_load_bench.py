#!/usr/bin/python3
"""The Python module's load benchmark: a script to run by hand, not a test.

    bench/python_load_bench.py [BUILD_DIR] [--rounds N] [--pause SECONDS]
                               [--small-pages] [--fresh]

Loads SMP files of version 5 (random 32-bit floats, made as the tool's
benchmark makes its inputs, in BUILD_DIR/python-bench, default build/native)
in this Python process, in two shapes of two files each:

    2x256MB-64maps    2 files of 256 MB, 64 maps each
    163842v-64maps    2 files of 163,842 vertices and 64 maps (42 MB each)

with three readers, each reading both files of the shape whole:

    tessaweld   tessaweld.load (the module of BUILD_DIR/python)
    fromfile    numpy.fromfile of the whole file, as bytes
    smp.py      the independent pure-Python reader scripts/smp.py, each map's
                values then taken as a numpy array over its bytes

Every shape is timed in N rounds (default 7), the readers in a random order
in every round with a pause after each (default 0.5 s), the files in the page
cache. Two conditions change what a load costs, and can be asked for:

    --small-pages   no transparent large pages for this process (nor for
                    its children), whatever the system allows: the module's
                    advice to back its values with them then does nothing
    --fresh         each reader's loads of a shape in a new Python process
                    of their own, timed from within it, as a user who tries
                    one load in a script sees it: the memory is new to the
                    process every time

Prints per shape the median time of each reader and the medians (with
the lowest and highest) of the per-round ratios; then the peak resident
memory that one load of a 256 MB file adds to a fresh process. Goals:
tessaweld <= 1.2 x fromfile, and smp.py >= 5 x tessaweld. Exit status 1 when
a goal is missed.
"""
import argparse
import ctypes
import gc
import os
import random
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_runner as br  # noqa: E402
import smp  # noqa: E402  (bench_runner puts scripts/ on the path)

SHAPES = {
    "2x256MB-64maps": (br.vertices_for(256, 64), 64),
    "163842v-64maps": (163842, 64),
}


def read_independently(path):
    record = smp.read(path)
    return [np.frombuffer(m["values"], dtype="<f4") for m in record["maps"]]


def readers(tessaweld):
    return {
        "tessaweld": lambda path: tessaweld.load(path),
        "fromfile": lambda path: np.fromfile(path, dtype=np.uint8),
        "smp.py": read_independently,
    }


def time_loads(programs, name, files):
    """Seconds that reader name takes to load every file of files."""
    gc.collect()
    start = time.perf_counter()
    loaded = [programs[name](path) for path in files]
    seconds = time.perf_counter() - start
    del loaded
    gc.collect()
    return seconds


# One reader's loads of a shape's files in a fresh process: its seconds.
FRESH_CHILD = r"""
import sys
sys.path[:0] = sys.argv[2].split(":")
import tessaweld, python_load_bench as bench

print(bench.time_loads(bench.readers(tessaweld), sys.argv[1], sys.argv[3:]))
"""


def time_shape(files, rounds, pause, tessaweld, module_path, fresh):
    programs = readers(tessaweld)
    seconds = {name: [] for name in programs}
    for _ in range(rounds):
        order = list(programs)
        random.shuffle(order)
        for name in order:
            if fresh:
                output = subprocess.run([sys.executable, "-c", FRESH_CHILD, name, f"{module_path}:{HERE}", *files],
                                        check=True, capture_output=True, text=True).stdout
                seconds[name].append(float(output))
            else:
                seconds[name].append(time_loads(programs, name, files))
            time.sleep(pause)
    return seconds


def small_pages():
    """No transparent large pages for this process and its children from now on."""
    PR_SET_THP_DISABLE = 41
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        sys.exit(f"prctl(PR_SET_THP_DISABLE): {os.strerror(ctypes.get_errno())}")


# A fresh process's peak resident memory (VmHWM, in kB, its own from the
# exec on, unlike ru_maxrss) before and after one reader's load.
MEMORY_CHILD = r"""
import sys
sys.path[:0] = sys.argv[3:]
import numpy, tessaweld, python_load_bench as bench

def peak():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))

before = peak()
loaded = bench.readers(tessaweld)[sys.argv[1]](sys.argv[2])
print(peak() - before)
"""


def added_memory(name, path, module_path):
    output = subprocess.run([sys.executable, "-c", MEMORY_CHILD, name, path, module_path, HERE],
                            check=True, capture_output=True, text=True).stdout
    return int(output) * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(br.ROOT, "build", "native"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--pause", type=float, default=0.5)
    parser.add_argument("--small-pages", action="store_true")
    parser.add_argument("--fresh", action="store_true")
    args = parser.parse_args()
    if args.small_pages:
        small_pages()
    with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
        large_pages = f.read().strip()
    print(f"{args.rounds} rounds, pause {args.pause} s, {'fresh processes' if args.fresh else 'one process'}, "
          f"large pages {'off for this run' if args.small_pages else large_pages}, "
          f"load {os.getloadavg()[0]:.1f}, {os.cpu_count()} processors", flush=True)
    module_path = os.path.join(os.path.abspath(args.build), "python")
    sys.path.insert(0, module_path)
    import tessaweld

    scratch = br.fresh_folder(os.path.join(args.build, "python-bench"))
    missed = []
    print("| shape | tessaweld | fromfile | smp.py | tessaweld / fromfile (goal ≤ 1.2) | "
          "smp.py / tessaweld (goal ≥ 5) |")
    print("|---|---|---|---|---|---|")
    big_file = None
    for shape, (vertices, maps) in SHAPES.items():
        files = []
        for k, hemisphere in enumerate(("LH", "RH")):
            path = os.path.join(scratch, f"{shape}-{hemisphere}.smp")
            br.write_input(path, k, hemisphere, vertices, maps)
            files.append(path)
        big_file = big_file or files[0]
        for path in files:
            first = tessaweld.load(path)
            assert first.maps[-1].raw.tobytes() == read_independently(path)[-1].tobytes()
            del first
        br.warm(*files)
        seconds = time_shape(files, args.rounds, args.pause, tessaweld, module_path, args.fresh)
        fast = [a / b for a, b in zip(seconds["tessaweld"], seconds["fromfile"])]
        slow = [a / b for a, b in zip(seconds["smp.py"], seconds["tessaweld"])]
        cells = [f"{statistics.median(seconds[name]):.3f} s" for name in ("tessaweld", "fromfile", "smp.py")]
        print(f"| {shape} | " + " | ".join(cells) + f" | {br.ratio_text(fast)} | {br.ratio_text(slow)} |")
        if statistics.median(fast) > 1.2:
            missed.append(f"{shape}: tessaweld is {statistics.median(fast):.2f} x fromfile")
        if statistics.median(slow) < 5:
            missed.append(f"{shape}: smp.py is only {statistics.median(slow):.2f} x tessaweld")
    size = os.path.getsize(big_file)
    print()
    print(f"Peak resident memory that one load of {size / br.MB:.0f} MB adds to a fresh process:")
    for name in ("tessaweld", "fromfile", "smp.py"):
        added = added_memory(name, big_file, module_path)
        print(f"  {name}: {added / br.MB:.0f} MB ({added / size:.2f} x the file)")
    br.remove(*(os.path.join(scratch, name) for name in os.listdir(scratch)))
    for text in missed:
        print("goal missed:", text)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())

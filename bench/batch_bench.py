#!/usr/bin/python3
"""The batch benchmark: a script to run by hand, not a test.

    bench/batch_bench.py [BUILD_DIR] [--pairs N] [--windows WINDOWS_BUILD_DIR]
                         [--wine-pairs N] [--rounds N] [--ways WAY,...]
                         [--folders N]

Merges N pairs of small SMP files (default 10,000 pairs of the bundled
samples, 2 x 35 KB) in a scratch folder of BUILD_DIR (default build/native)
in three ways, each in R rounds (default 3), the order turning from round to
round, with a sync before each:

    runs      one `tessaweld merge` process per pair, one after the other
    parallel  the same processes through GNU parallel, one per processor at once
    batch     one `tessaweld batch` of the N merges (one thread per processor)
    batch-1   the same with -j 1

With --windows, the Windows tool of that build under Wine as well (runs and
batch), on the first --wine-pairs pairs only (default 500), as a Windows
program's start under Wine costs a tenth of a second or more. --ways
measures only the ways named (natively; default all four). The merged files
go to one folder, or spread over N folders with --folders N. Every merged
file of the first round is compared with the first pair's merge. Prints the
medians and the ratios to `runs` (or to the first way measured), and checks
the goals of the ways measured: batch <= 0.25 x runs natively and <= 0.05 x
under Wine, and batch <= 0.3 x batch-1. Exit status 1 when a goal is
missed.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GOALS = {"native": 0.25, "wine": 0.05}
SCALING_GOAL = 0.3  # batch / batch -j 1


def timed(command, **kwargs):
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def scratch_pairs(folder, pairs, folders):
    """The pairs' inputs as hard links of the samples, and the job list."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "out"))
    out = lambda i: os.path.join(folder, "out", f"{i % folders}" if folders > 1 else "")  # noqa: E731
    left, right = (os.path.join(ROOT, "samples", name) for name in ("left.smp", "right.smp"))
    jobs = []
    for i in range(pairs):
        a, b = os.path.join(folder, f"lh{i}.smp"), os.path.join(folder, f"rh{i}.smp")
        os.link(left, a)
        os.link(right, b)
        jobs.append((a, b, os.path.join(out(i), f"both{i}.smp")))
    clear(jobs)
    return jobs


def clear(jobs):
    for out in {os.path.dirname(o) for _, _, o in jobs}:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)


def check(jobs):
    for _, _, merged in jobs:
        if not filecmp.cmp(merged, jobs[0][2], shallow=False):
            sys.exit(f"{merged} differs from {jobs[0][2]}")


def measure(ways, rounds, jobs):
    """{way: [seconds of each round]} for {way: command}."""
    times = {way: [] for way in ways}
    for number in range(rounds):
        order = list(ways)[number % len(ways):] + list(ways)[:number % len(ways)]
        for way in order:
            times[way].append(timed(ways[way]))
            if number == 0:
                check(jobs)
            clear(jobs)
    return times


def report(system, pairs, times, rounds):
    """Prints one system's medians and the goals of the ways measured; True
    when they are met."""
    base = "runs" if "runs" in times else next(iter(times))
    medians = {way: statistics.median(seconds) for way, seconds in times.items()}
    print(f"{system}: {pairs} pairs, {rounds} rounds, medians (lowest-highest), load {os.getloadavg()[0]:.1f}")
    for way, seconds in times.items():
        print(f"  {way:9} {medians[way]:8.2f} s ({min(seconds):.2f}-{max(seconds):.2f}), "
              f"{medians[way] / medians[base]:.3f} x {base}, {1000 * medians[way] / pairs:.2f} ms a pair")
    ok = True
    goals = [("runs", GOALS[system]), ("batch-1", SCALING_GOAL)]
    for other, goal in goals:
        if "batch" in medians and other in medians:
            ratio = medians["batch"] / medians[other]
            ok &= ratio <= goal
            print(f"goal: {system} batch <= {goal} x {other}: {ratio:.3f} {'met' if ratio <= goal else 'MISSED'}",
                  flush=True)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--pairs", type=int, default=10000)
    parser.add_argument("--windows")
    parser.add_argument("--wine-pairs", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--ways", default="runs,parallel,batch,batch-1")
    parser.add_argument("--folders", type=int, default=1)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tool", "tessaweld")
    folder = os.path.join(args.build, "batch-bench")
    jobs = scratch_pairs(folder, args.pairs, args.folders)
    lines = "".join(f"merge '{a}' '{b}' -o '{o}'\n" for a, b, o in jobs)
    with open(os.path.join(folder, "jobs.txt"), "w") as f:
        f.write(lines)
    with open(os.path.join(folder, "runs.sh"), "w") as f:
        f.write("".join(f"'{tool}' merge -q '{a}' '{b}' -o '{o}'\n" for a, b, o in jobs))
    ways = {
        "runs": ["sh", os.path.join(folder, "runs.sh")],
        "parallel": ["parallel", "--will-cite", "-a", os.path.join(folder, "runs.sh")],
        "batch": [tool, "batch", "-q", os.path.join(folder, "jobs.txt")],
        "batch-1": [tool, "batch", "-q", "-j", "1", os.path.join(folder, "jobs.txt")],
    }
    unknown = set(args.ways.split(",")) - set(ways)
    if unknown:
        parser.error(f"--ways: no way {', '.join(sorted(unknown))}")
    ways = {way: command for way, command in ways.items() if way in args.ways.split(",")}
    results = {"native": (args.pairs, measure(ways, args.rounds, jobs))}
    met = report("native", *results["native"], args.rounds)
    if args.windows:
        wine = ["wine"]
        exe = os.path.join(args.windows, "tool", "tessaweld.exe")
        env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(os.path.abspath(args.windows),
                                                                          "bench-wineprefix"))
        os.makedirs(env["WINEPREFIX"], exist_ok=True)
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        subprocess.run(wine + ["wineboot", "--init"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        few = jobs[:args.wine_pairs]
        with open(os.path.join(folder, "jobs-wine.txt"), "w") as f:
            f.write("".join(f"merge '{a}' '{b}' -o '{o}'\n" for a, b, o in few))
        with open(os.path.join(folder, "runs-wine.sh"), "w") as f:
            f.write("".join(f"wine '{exe}' merge -q '{a}' '{b}' -o '{o}'\n" for a, b, o in few))
        wine_ways = {"runs": ["sh", os.path.join(folder, "runs-wine.sh")],
                     "batch": wine + [exe, "batch", "-q", os.path.join(folder, "jobs-wine.txt")]}
        os.environ.update(env)
        met &= report("wine", len(few), measure(wine_ways, args.rounds, few), args.rounds)
        subprocess.run(["wineserver", "-k"], env=env)
    shutil.rmtree(folder)
    sys.exit(0 if met else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What flushing the merged file to the disk costs: a script to run by hand.

    bench/save_flush_bench.py [BUILD_DIR] [--pairs N]

Merges two SMP files of 256 MB each (64 maps of 1,000,000 vertices, version 5,
made with scripts/smp.py) in BUILD_DIR/flush-bench (default build/native) with
the tool, N pairs of runs (default 5) back to back: one without and one with
--sync, the order turning from pair to pair, the inputs in the page cache and
every output removed untimed after its run. Prints each pair's wall-clock
times and the median ratio of the flushed merge to the plain one.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import smp  # noqa: E402

VERTICES = 1000000
MAPS = 64


def make_input(path, surface):
    if os.path.exists(path):
        return
    maps = [{"type": 1 + index % 3, "text1": f"map {index}", "text2": "t", "values": os.urandom(4 * VERTICES)}
            for index in range(MAPS)]
    with open(path, "wb") as f:
        f.write(smp.encode({"version": 5, "vertex_count": VERTICES, "surface": surface, "maps": maps}))


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--pairs", type=int, default=5)
    args = parser.parse_args()
    scratch = os.path.join(args.build, "flush-bench")
    os.makedirs(scratch, exist_ok=True)
    first, second = os.path.join(scratch, "first.smp"), os.path.join(scratch, "second.smp")
    make_input(first, "lh.srf")
    make_input(second, "rh.srf")
    output = os.path.join(scratch, "merged.smp")
    tool = os.path.join(args.build, "tool", "tessaweld")
    plain = [tool, "merge", first, second, "-o", output]
    synced = plain + ["--sync"]
    ratios = []
    for pair in range(args.pairs):
        times = {}
        for name, command in ((("plain", plain), ("sync", synced)) if pair % 2 == 0
                              else (("sync", synced), ("plain", plain))):
            times[name] = timed(command)
            os.remove(output)
            subprocess.run(["sync"], check=True)
        ratios.append(times["sync"] / times["plain"])
        print(f"pair {pair + 1}: plain {times['plain']:.3f} s, --sync {times['sync']:.3f} s, "
              f"ratio {ratios[-1]:.3f}", flush=True)
    print(f"median ratio {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The view's benchmark: a script to run by hand, not a test.

    bench/view_bench.py [BUILD_DIR] [--rounds N]

A merged file of 2 x 163,842 vertices with 4 maps on its two meshes
(icospheres written by nibabel), in BUILD_DIR/view_bench (default
build/native): the time that `tessaweld view` takes to write the page, and
the time from the page's navigation in headless Chromium (WebGL2 in
software, as in the tests) until it says it is ready (statistics,
histograms, the meshes and the first map drawn), each the median of N rounds
(default 5) with the lowest and highest. Prints them with the page's size;
exits 1 when opening and drawing takes more than the goal of 5 s.
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "view"))

GOAL = 5.0


def main():
    args = sys.argv[1:]
    if "--help" in args or "-h" in args:
        print(__doc__.strip())
        return 0
    rounds = 5
    if "--rounds" in args:
        rounds = int(args[args.index("--rounds") + 1])
        del args[args.index("--rounds"):args.index("--rounds") + 2]
    build = os.path.abspath(args[0] if args else "build/native")
    import numpy as np
    from view_fixtures import Page, smooth_maps, write_smp, write_sphere
    folder = os.path.join(build, "view_bench")
    os.makedirs(folder, exist_ok=True)
    left = write_sphere(os.path.join(folder, "lh.surf.gii"), 7, centre=(-60, 0, 0))
    right = write_sphere(os.path.join(folder, "rh.surf.gii"), 7, centre=(60, 0, 0))
    write_smp(os.path.join(folder, "both.smp"), smooth_maps(np.vstack([left, right]), 4))
    tool = os.path.join(build, "tool", "tessaweld")
    writes, opens = [], []
    page = Page("/usr/bin/chromium", folder)
    try:
        for _ in range(rounds):
            start = time.monotonic()
            subprocess.run([tool, "view", "both.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "-o",
                            "both.html", "-f"], cwd=folder, check=True, capture_output=True)
            writes.append(time.monotonic() - start)
            page.evaluate("location.href = 'about:blank'")
            start = time.monotonic()
            problems, title = page.open(os.path.join(folder, "both.html"))
            opens.append(time.monotonic() - start)
            if problems or not title.startswith("ready:"):
                print("the page failed: %s %s" % (problems, title))
                return 1
    finally:
        page.close()
    size = os.path.getsize(os.path.join(folder, "both.html"))
    print("page of 2 x 163,842 vertices, 4 maps, two meshes: %.1f MB" % (size / 1e6))
    for name, times in (("write (tessaweld view)", writes), ("open and draw (Chromium)", opens)):
        print("%-26s %.2f s (%.2f-%.2f)" % (name, statistics.median(times), min(times), max(times)))
    if statistics.median(opens) > GOAL:
        print("goal missed: open and draw in at most %.0f s" % GOAL)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

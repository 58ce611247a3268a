#!/usr/bin/python3
"""The plug-in's merge benchmark: a script to run by hand, not a test.

    bench/merge_bench.py [BUILD_DIR] [--windows WINDOWS_BUILD_DIR|none]
                         [--rounds N] [--pause SECONDS] [--results DIR]
                         [--only SHAPE,...] [--redraw]

Merges pairs of equal-shaped SMP files of version 5 (random 32-bit floats) in
BUILD_DIR/merge-bench (default build/native), in three series:

    size      2 x 4, 16, 64, 256 and 512 MB, 64 maps each
    maps      2 x 256 MB with 1, 4, 64, 4096 and 32767 maps
    vertices  40,962, 100,000, 163,842, 250,000, 300,000 and 1,000,000 vertices,
              64 maps (the last is 2 x 256 MB with 64 maps, one shape of
              all three series)

Every shape is timed with six programs, in N rounds (default 7) of one run
each, a new random order every round and a pause after every run (default
0.5 s; see bench/bench_runner.py), the inputs in the page cache:

    merge        plugin_merge FIRST SECOND OUT: the plug-in's merge
    floor        merge_floor FIRST SECOND OUT: the floor of the merge's
                 design, its three loads' reads into fresh value blocks and
                 the output's write to a temporary file moved over OUT, as
                 the plug-in saves, no merge
    numpy        bench/reference_merge.py: a numpy merge that loads each
                 file once
    cat          cat FIRST SECOND > OUT
    win-merge    plugin_merge.exe of WINDOWS_BUILD_DIR (default build/windows)
    win-floor    merge_floor.exe of the same build, both under Wine

The first round checks that all but cat wrote the file that plugin_merge\nwrites. Prints, per
shape, the medians and spreads of the per-round ratios, peak resident memory
as a multiple of the inputs and minor faults, then checks the goals: merge
<= 1.15 x floor at every shape; win-merge <= 1.2 x win-floor at 2 x 256 MB
with 64 maps (1,000,000 vertices) and at 163,842 vertices, with minor
faults within 10 % of win-floor's; peak memory of the merge <= 1.55 x the
inputs at every shape.
Writes DIR/merge_bench.csv (every round's time) and DIR/merge_bench.svg
(default DIR bench/results); --redraw only draws the chart again from the
CSV. Needs python3-numpy and python3-matplotlib, hence /usr/bin/python3.
Exit status 1 when a goal is missed.
"""
import os
import sys

import bench_runner as br

SIZES = (4, 16, 64, 256, 512)
MAP_COUNTS = (1, 4, 64, 4096, 32767)
VERTEX_COUNTS = (40962, 100000, 163842, 250000, 300000, 1000000)
KEY_SHAPES = ("2x256MB-64maps", "163842v-64maps")
LINUX_GOAL = 1.15         # merge / floor, every shape
WINDOWS_GOAL = 1.2        # win-merge / win-floor at the key shapes
FAULTS_GOAL = 1.10        # win-merge's minor faults / win-floor's at the key shapes
MEMORY_GOAL = 1.55        # the merge's peak resident memory / inputs, every shape
NATIVE = ("merge", "floor", "numpy", "cat")
WINDOWS = ("win-merge", "win-floor")
LABELS = {"merge": "plug-in merge", "floor": "floor (merge_floor)", "numpy": "numpy, each file loaded once",
          "cat": "cat", "win-merge": "plug-in merge, Windows under Wine",
          "win-floor": "floor, Windows under Wine"}
STYLES = {"merge": "o-", "floor": "s--", "numpy": "^-", "cat": "x:", "win-merge": "D-", "win-floor": "v--"}


def shapes():
    """(name, series, vertices, maps), each shape once."""
    found = {}
    for mb in SIZES:
        found.setdefault((br.vertices_for(mb, 64), 64), [f"2x{mb}MB-64maps", []])[1].append("size")
    for maps in MAP_COUNTS:
        found.setdefault((br.vertices_for(256, maps), maps), [f"2x256MB-{maps}maps", []])[1].append("maps")
    for vertices in VERTEX_COUNTS:
        found.setdefault((vertices, 64), [f"{vertices}v-64maps", []])[1].append("vertices")
    return [(name, " ".join(series), vertices, maps) for (vertices, maps), (name, series) in found.items()]


def commands(build, wine, first, second, outputs):
    # numpy runs without the OpenBLAS settings of this machine, which are not
    # a Python user's.
    numpy_env = ["env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE"]
    result = {
        "merge": [os.path.join(build, "bench", "plugin_merge"), first, second, outputs["merge"]],
        "floor": [os.path.join(build, "bench", "merge_floor"), first, second, outputs["floor"]],
        "numpy": numpy_env + ["/usr/bin/python3", os.path.join(br.HERE, "reference_merge.py"),
                              first, second, outputs["numpy"]],
        "cat": ["sh", "-c", 'cat "$1" "$2" > "$3"', "sh", first, second, outputs["cat"]],
    }
    if wine:
        result["win-merge"] = wine.command("bench/plugin_merge", first, second, outputs["win-merge"])
        result["win-floor"] = wine.command("bench/merge_floor", first, second, outputs["win-floor"])
    return result


def measure(build, wine, scratch, shape, rounds, pause):
    name, series, vertices, maps = shape
    first, second, merged = (os.path.join(scratch, f) for f in ("left.smp", "right.smp", "merged.smp"))
    br.write_input(first, 1, "LH", vertices, maps)
    br.write_input(second, 2, "RH", vertices, maps)
    br.warm(first, second)
    outputs = {program: [os.path.join(scratch, f"out-{program}.smp")] for program in NATIVE + WINDOWS}
    run = commands(build, wine, first, second, {program: paths[0] for program, paths in outputs.items()})
    # What every program but cat must write: the merge's file, made untimed.
    br.make(run["merge"][:-1] + [merged])
    expected = {program: [merged] for program in run if program != "cat"}
    runs = br.run_rounds(run, rounds, pause, scratch, outputs, expected)
    inputs = os.path.getsize(first) + os.path.getsize(second)
    br.remove(first, second, merged)
    return br.rows_of(name, runs, series=series, inputs=2, vertices=vertices, maps=maps, inputs_bytes=inputs)


def report(rows):
    """Prints the table of every shape's figures and the goals; True when every goal is met."""
    shapes = br.by_program(rows)
    lines = []
    for p in shapes.values():
        merge, floor = p["merge"], p["floor"]
        cells = [br.inputs_text(merge), str(merge["maps"]), f"{merge['vertices']:,}", f"{merge['median_s']:.3f} s",
                 br.ratio_text(br.ratios(merge, floor)), br.ratio_text(br.ratios(merge, p["numpy"])),
                 br.ratio_text(br.ratios(merge, p["cat"])),
                 f"{merge['peak_rss_bytes'] / merge['inputs_bytes']:.2f} / {floor['peak_rss_bytes'] / merge['inputs_bytes']:.2f}",
                 f"{merge['minor_faults']:,} / {floor['minor_faults']:,}"]
        if "win-merge" in p:
            win, win_floor = p["win-merge"], p["win-floor"]
            cells += [br.ratio_text(br.ratios(win, win_floor)),
                      f"{win['minor_faults']:,} / {win_floor['minor_faults']:,}", br.ratio_text(br.ratios(win, merge))]
        lines.append(cells)
    br.table(["inputs", "maps", "vertices", "merge", "÷ floor", "÷ numpy", "÷ cat", "peak ÷ inputs: merge / floor",
              "minor faults: merge / floor", "Windows: merge ÷ floor", "Windows faults: merge / floor",
              "Windows merge ÷ Linux merge"], lines)
    met = True
    for name, p in shapes.items():
        merge = p["merge"]
        linux = br.spread(br.ratios(merge, p["floor"]))[0]
        met &= br.goal(f"{name}: merge <= {LINUX_GOAL} x floor", linux, LINUX_GOAL, f"{linux:.2f}")
        memory = merge["peak_rss_bytes"] / merge["inputs_bytes"]
        met &= br.goal(f"{name}: merge peak memory <= {MEMORY_GOAL} x inputs", memory, MEMORY_GOAL,
                       f"{memory:.3f} (floor {p['floor']['peak_rss_bytes'] / merge['inputs_bytes']:.3f})")
        if name in KEY_SHAPES and "win-merge" in p:
            win, floor = p["win-merge"], p["win-floor"]
            ratio = br.spread(br.ratios(win, floor))[0]
            met &= br.goal(f"{name}: Wine merge <= {WINDOWS_GOAL} x Windows floor", ratio, WINDOWS_GOAL,
                           f"{ratio:.2f}")
            faults = win["minor_faults"] / floor["minor_faults"]
            met &= br.goal(f"{name}: Wine merge's minor faults <= {FAULTS_GOAL} x the Windows floor's", faults,
                           FAULTS_GOAL, f"{faults:.3f} ({win['minor_faults']} / {floor['minor_faults']})")
    return met


def draw(rows, path):
    plt = br.pyplot()
    figure, (by_size, by_vertices, by_maps) = plt.subplots(1, 3, figsize=(16, 4.6))
    shapes = br.by_program(rows).values()
    in_series = lambda series: [p for p in shapes if series in p["merge"]["series"].split()]  # noqa: E731

    sizes = in_series("size")
    for program in NATIVE + WINDOWS:
        points = sorted((p[program]["inputs_bytes"] / br.MB, p[program]["median_s"]) for p in sizes if program in p)
        if points:
            by_size.plot(*zip(*points), STYLES[program], label=LABELS[program])
    by_size.set_xscale("log", base=2)
    by_size.set_yscale("log")
    ticks = sorted({p["merge"]["inputs_bytes"] / br.MB for p in sizes})
    by_size.set_xticks(ticks, [f"{t:.0f}" for t in ticks])
    by_size.minorticks_off()
    by_size.set_xlabel("both inputs, MB (64 maps)")
    by_size.set_ylabel("median wall-clock time, s")
    by_size.set_title("Time against input size")
    by_size.legend(fontsize="small")

    # Every shape with 64 maps, by its vertex count: the ratio's median and spread.
    with_64 = sorted((p for p in shapes if p["merge"]["maps"] == 64), key=lambda p: p["merge"]["vertices"])
    for program, floor, goal, system, style in (("merge", "floor", LINUX_GOAL, "Linux", "o-"),
                                                ("win-merge", "win-floor", WINDOWS_GOAL, "Windows", "D-")):
        points = [(p[program]["vertices"], br.spread(br.ratios(p[program], p[floor]))) for p in with_64
                  if program in p]
        if not points:
            continue
        x = [v for v, _ in points]
        median = [s[0] for _, s in points]
        below = [s[0] - s[1] for _, s in points]
        above = [s[2] - s[0] for _, s in points]
        line = by_vertices.errorbar(x, median, yerr=[below, above], fmt=style, capsize=3,
                                    label=f"{LABELS[program]} ÷ its floor")
        by_vertices.axhline(goal, color=line[0].get_color(), linewidth=0.8, linestyle="-.", label=f"{system} goal {goal}")
    by_vertices.set_xscale("log")
    by_vertices.set_xlabel("vertices per file (64 maps)")
    by_vertices.set_ylabel("merge ÷ floor per round: median, lowest-highest")
    by_vertices.set_title("Merge against its floor")
    by_vertices.legend(fontsize="small")

    counts = in_series("maps")
    for program in ("merge", "floor", "numpy", "win-merge"):
        points = sorted((p[program]["maps"], p[program]["peak_rss_bytes"] / p[program]["inputs_bytes"])
                        for p in counts if program in p)
        if points:
            by_maps.plot(*zip(*points), STYLES[program], label=LABELS[program])
    by_maps.axhline(MEMORY_GOAL, color="grey", linewidth=0.8, linestyle="-.", label=f"goal {MEMORY_GOAL} x")
    by_maps.set_xscale("log", base=2)
    ticks = sorted({p["merge"]["maps"] for p in counts})
    by_maps.set_xticks(ticks, [str(t) for t in ticks])
    by_maps.set_xlabel("maps (2 x 256 MB)")
    by_maps.set_ylabel("peak resident memory ÷ inputs")
    by_maps.set_ylim(0, 3)
    by_maps.set_title("Peak memory against map count")
    by_maps.legend(fontsize="small")
    for axes in (by_size, by_vertices, by_maps):
        axes.grid(True, which="both", alpha=0.3)
    br.save_chart(figure, path)


def main():
    args = br.arguments(__doc__, "merge_bench", rounds=7, pause=0.5).parse_args()
    if not args.redraw:
        br.require(args.build, "bench/plugin_merge", "bench/merge_floor")
    br.run_benchmark(args, "merge_bench", shapes(), measure, draw, report, ("bench/plugin_merge", "bench/merge_floor"))

if __name__ == "__main__":
    main()

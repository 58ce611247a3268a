#!/usr/bin/python3
"""The tool's benchmark: a script to run by hand, not a test.

    bench/tool_bench.py [BUILD_DIR] [--windows WINDOWS_BUILD_DIR|none]
                        [--rounds N] [--pause SECONDS] [--results DIR]
                        [--only SHAPE,...] [--redraw]
    bench/tool_bench.py [BUILD_DIR] --large [--large-mb MB] [--limit BYTES]

Merges SMP files of version 5 (random 32-bit floats) with `tessaweld merge`
and splits the merged file back with `tessaweld split`, in BUILD_DIR/tool-bench
(default build/native), in three series:

    size      2 x 4, 64, 256 and 1024 MB, 64 maps each
    maps      the same sizes with 1, 64 and 4096 maps
    vertices  2 x 40,962, 163,842 and 300,000 vertices, 64 maps each
    inputs    8 x 64 MB, 64 maps each
    memory    2 x 4 MB of 32,767 maps, 32 x 4 MB of 4096 maps

Every shape is timed in N rounds (default 7) with these programs, in the
interleaved runs of bench/bench_runner.py (a random order in every round, a
pause after every run, default 0.5 s, and a sync before it), the inputs and the
merged file in the page cache:

    merge        tessaweld merge IN1 IN2 ... -o OUT
    split-at     tessaweld split MERGED -o OUT1 -o OUT2 ... --at N1,...
    split-like   tessaweld split MERGED -o OUT1 -o OUT2 ... --like IN1 IN2 ...
    cat          cat IN1 IN2 ... > OUT
    limit-*      bench/stream_limit merge, split-at and split-like: the least a
                 streamed merge and split can do (one positioned read of each map
                 record, the values copied inside the system), the streaming limit
    plugin       plugin_merge IN1 IN2 OUT: the plug-in's merge (two inputs)
    win-merge    the Windows tool of WINDOWS_BUILD_DIR (default build/windows)
    win-split    under Wine: merge, and split --like
    win-start    tessaweld.exe --help under Wine: what starting a program costs there

The first round checks every output: each merge's against the merged file
(made untimed by the tool and, for two inputs, found equal to
plugin_merge's), split --like's against the inputs, split --at's first part
against the first input. Prints per shape the medians and spreads of the
per-round ratios, peak resident memory and minor faults, then checks the
goals: merge and both splits <= 1.05 x the streaming limit at every shape;
the tool's peak RSS <= 16 MiB at every shape; the Windows
tool under Wine <= 1.3 x the native tool at 2 x 256 MB with 64 maps. Writes
DIR/tool_bench.csv and DIR/tool_bench.svg (default DIR bench/results);
--redraw only draws the chart again from the CSV.

--large merges two inputs of MB each (default 3000, 64 maps) and splits the
result back with --like, the tool's runs limited to BYTES of address space
(default 1 GiB, as `ulimit -v`, with prlimit); it also times cat without a
limit and tries plugin_merge under the same limit. One run each; the split's
outputs are compared with the inputs; every file is removed at the end.
Writes DIR/tool_bench_large.csv. About 6 x MB of disk.

Needs python3-numpy and python3-matplotlib, hence /usr/bin/python3. Exit
status 1 when a goal is missed.
"""
import filecmp
import os
import shutil
import sys

import bench_runner as br

SIZES = (4, 64, 256, 1024)
MAP_COUNTS = (1, 64, 4096)
VERTEX_COUNTS = (40962, 163842, 300000)  # surfaces of these sizes, 64 maps each
MANY = (8, 64)                 # the many-input merge: 8 inputs of 64 MB
# Many map records: 2 x 4 MB of 32,767 maps, 32 x 4 MB of 4096 maps.
MEMORY = ((2, 4, 32767), (32, 4, 4096))
LIMIT_GOAL = 1.05              # each tool program ÷ the streaming limit, at every shape
LIMIT = {"merge": "limit-merge", "split-at": "limit-split-at", "split-like": "limit-split-like"}
RSS_GOAL = 16 * br.MiB
WINE_GOAL = 1.3                # Windows tool ÷ native tool
WINE_SHAPE = "2x256MB-64maps"
TOOL = ("merge", "split-at", "split-like")
LABELS = {"merge": "tessaweld merge", "split-at": "tessaweld split --at", "split-like": "tessaweld split --like",
          "cat": "cat", "plugin": "plug-in merge (plugin_merge)", "win-merge": "merge, Windows under Wine",
          "win-split": "split --like, Windows under Wine", "win-start": "Windows program's start under Wine",
          "limit-merge": "streaming limit: merge", "limit-split-at": "streaming limit: split --at",
          "limit-split-like": "streaming limit: split --like"}
STYLES = {"merge": "o-", "split-at": "s-", "split-like": "^-", "cat": "x:", "plugin": "P--",
          "win-merge": "D-", "win-split": "v-", "win-start": ".:", "limit-merge": "o:",
          "limit-split-at": "s:", "limit-split-like": "^:"}


def shapes():
    """(name, series, inputs, vertices, maps), each shape once."""
    found = {}
    for mb in SIZES:
        found.setdefault((2, br.vertices_for(mb, 64), 64), [f"2x{mb}MB-64maps", []])[1].append("size")
        for maps in MAP_COUNTS:
            found.setdefault((2, br.vertices_for(mb, maps), maps), [f"2x{mb}MB-{maps}maps", []])[1].append("maps")
    for vertices in VERTEX_COUNTS:
        found.setdefault((2, vertices, 64), [f"2x{vertices}vertices-64maps", []])[1].append("vertices")
    count, mb = MANY
    found.setdefault((count, br.vertices_for(mb, 64), 64), [f"{count}x{mb}MB-64maps", []])[1].append("inputs")
    for count, mb, maps in MEMORY:
        found.setdefault((count, br.vertices_for(mb, maps), maps), [f"{count}x{mb}MB-{maps}maps", []])[1].append(
            "memory")
    return [(name, " ".join(series), count, vertices, maps)
            for (count, vertices, maps), (name, series) in found.items()]


def commands(build, wine, inputs, vertices, merged, outputs):
    """{program: argv} for inputs, whose merged file is merged; outputs[program]
    are the files each writes."""
    tool = os.path.join(build, "tool", "tessaweld")
    named = lambda program: [a for path in outputs[program] for a in ("-o", path)]  # noqa: E731
    at = ",".join([str(vertices)] * (len(inputs) - 1))
    result = {
        "merge": [tool, "merge", *inputs, "-o", outputs["merge"][0]],
        "split-at": [tool, "split", merged, *named("split-at"), "--at", at],
        "split-like": [tool, "split", merged, *named("split-like"), "--like", *inputs],
        "cat": ["sh", "-c", 'out=$1; shift; cat "$@" > "$out"', "sh", outputs["cat"][0], *inputs],
    }
    limit = os.path.join(build, "bench", "stream_limit")
    result["limit-merge"] = [limit, "merge", outputs["limit-merge"][0], *inputs]
    result["limit-split-at"] = [limit, "split-at", merged, str(vertices), *outputs["limit-split-at"]]
    result["limit-split-like"] = [limit, "split-like", merged, *outputs["limit-split-like"], "--", *inputs]
    if len(inputs) == 2:
        result["plugin"] = [os.path.join(build, "bench", "plugin_merge"), *inputs, outputs["plugin"][0]]
    if wine:
        result["win-merge"] = wine.command("tool/tessaweld", "merge", *inputs, "-o", outputs["win-merge"][0])
        result["win-split"] = wine.command("tool/tessaweld", "split", merged, *named("win-split"), "--like", *inputs)
        result["win-start"] = wine.command("tool/tessaweld", "--help")
    return result


def make_inputs(scratch, count, vertices, maps):
    inputs = [os.path.join(scratch, f"in-{i}.smp") for i in range(count)]
    for i, path in enumerate(inputs):
        br.write_input(path, i + 1, f"part {i}", vertices, maps)
    return inputs


def measure(build, wine, scratch, shape, rounds, pause):
    name, series, count, vertices, maps = shape
    inputs = make_inputs(scratch, count, vertices, maps)
    merged = os.path.join(scratch, "merged.smp")
    parts = lambda program: [os.path.join(scratch, f"out-{program}-{i}.smp") for i in range(count)]  # noqa: E731
    outputs = {p: parts(p)[:1] for p in ("merge", "cat", "plugin", "win-merge", "limit-merge")}
    outputs.update({p: parts(p) for p in ("split-at", "split-like", "win-split", "limit-split-at",
                                          "limit-split-like")}, **{"win-start": []})
    run = commands(build, wine, inputs, vertices, merged, outputs)
    br.make(run["merge"][:-1] + [merged])
    if "plugin" in run:
        br.make(run["plugin"][:-1] + [outputs["plugin"][0]])
        if not filecmp.cmp(merged, outputs["plugin"][0], shallow=False):
            sys.exit(f"{name}: tessaweld merge and plugin_merge wrote different files")
        br.remove(outputs["plugin"][0])
    br.warm(*inputs, merged)
    expected = {"merge": [merged], "plugin": [merged], "win-merge": [merged], "split-like": inputs,
                "win-split": inputs, "split-at": inputs[:1], "limit-merge": [merged], "limit-split-like": inputs,
                "limit-split-at": inputs[:1]}
    runs = br.run_rounds(run, rounds, pause, scratch, outputs, expected)
    total = sum(os.path.getsize(path) for path in inputs)
    br.remove(*inputs, merged)
    return br.rows_of(name, runs, series=series, inputs=count, vertices=vertices, maps=maps, inputs_bytes=total)


def report(rows):
    """Prints the table of every shape's figures and the goals; True when every goal is met."""
    shapes = br.by_program(rows)
    lines = []
    for p in shapes.values():
        cat = p["cat"]
        cells = [br.inputs_text(cat), str(cat["maps"]), str(cat["vertices"]), f"{cat['median_s']:.3f} s"]
        cells += [br.ratio_text(br.ratios(p[program], p[LIMIT[program]])) for program in TOOL]
        cells += [br.ratio_text(br.ratios(p[program], cat)) if program in p else "–"
                  for program in TOOL + ("plugin",)]
        cells.append(" / ".join(f"{p[program]['peak_rss_bytes'] / br.MiB:.1f}" if program in p else "–"
                                for program in TOOL + ("plugin",)))
        cells.append(" / ".join(f"{p[program]['minor_faults']:,}" for program in ("merge", "split-like", "cat")))
        if "win-merge" in p:
            cells += [br.ratio_text(br.ratios(p["win-merge"], p["merge"])),
                      br.ratio_text(br.ratios(p["win-split"], p["split-like"])), f"{p['win-start']['median_s']:.3f} s"]
        lines.append(cells)
    br.table(["inputs", "maps", "vertices", "cat", "merge ÷ limit", "split --at ÷ limit", "split --like ÷ limit",
              "merge ÷ cat", "split --at ÷ cat", "split --like ÷ cat", "plug-in ÷ cat",
              "peak RSS, MiB: merge / --at / --like / plug-in", "minor faults: merge / --like / cat",
              "Windows ÷ Linux: merge", "Windows ÷ Linux: split --like", "Wine's start"], lines)
    met = True
    for name, p in shapes.items():
        for program in TOOL:
            ratio = br.spread(br.ratios(p[program], p[LIMIT[program]]))[0]
            met &= br.goal(f"{name}: {program} <= {LIMIT_GOAL} x the streaming limit", ratio, LIMIT_GOAL,
                           f"{ratio:.2f}")
            rss = p[program]["peak_rss_bytes"]
            met &= br.goal(f"{name}: {program} peak RSS <= 16 MiB", rss, RSS_GOAL, f"{rss / br.MiB:.1f} MiB")
        if name == WINE_SHAPE and "win-merge" in p:
            for w, n in (("win-merge", "merge"), ("win-split", "split-like")):
                ratio = br.spread(br.ratios(p[w], p[n]))[0]
                met &= br.goal(f"{name}: {w} <= {WINE_GOAL} x native {n}", ratio, WINE_GOAL, f"{ratio:.2f}")
    return met


def draw(rows, path):
    plt = br.pyplot()
    figure, (by_size, memory, by_maps) = plt.subplots(1, 3, figsize=(16, 4.6))
    shapes = br.by_program(rows).values()
    in_series = lambda series: sorted((p for p in shapes if series in p["cat"]["series"].split()),  # noqa: E731
                                      key=lambda p: (p["cat"]["inputs_bytes"], p["cat"]["maps"]))
    sizes = in_series("size")
    for program in TOOL + ("plugin", "win-merge", "win-split"):
        base = LIMIT.get(program, "cat")
        points = [(p[program]["inputs_bytes"] / br.MB, br.spread(br.ratios(p[program], p[base])))
                  for p in sizes if program in p]
        if points:
            x = [size for size, _ in points]
            by_size.errorbar(x, [s[0] for _, s in points], yerr=[[s[0] - s[1] for _, s in points],
                                                                  [s[2] - s[0] for _, s in points]],
                             fmt=STYLES[program], capsize=3, label=LABELS[program])
        rss = [(p[program]["inputs_bytes"] / br.MB, p[program]["peak_rss_bytes"] / br.MiB) for p in sizes
               if program in p]
        if rss:
            memory.plot(*zip(*rss), STYLES[program], label=LABELS[program])
    by_size.axhline(LIMIT_GOAL, color="grey", linewidth=0.8, linestyle="-.", label=f"goal {LIMIT_GOAL}")
    by_size.set_yscale("log")
    by_size.set_ylabel("time ÷ streaming limit (others ÷ cat) per round")
    by_size.set_title("Time against input size (64 maps)")
    memory.axhline(16, color="grey", linewidth=0.8, linestyle="-.", label="goal 16 MiB")
    memory.set_yscale("log")
    memory.set_ylabel("peak resident memory, MiB")
    memory.set_title("Peak memory against input size (64 maps)")
    for axes in (by_size, memory):
        axes.set_xscale("log", base=2)
        ticks = [p["cat"]["inputs_bytes"] / br.MB for p in sizes]
        axes.set_xticks(ticks, [f"{t:.0f}" for t in ticks])
        axes.set_xlabel("all inputs, MB")
    counts = [p for p in in_series("maps") if p["cat"]["inputs_bytes"] == max(q["cat"]["inputs_bytes"]
                                                                             for q in in_series("maps"))]
    for program in TOOL:
        points = [(p[program]["maps"], br.spread(br.ratios(p[program], p[LIMIT[program]]))[0]) for p in counts]
        if points:
            by_maps.plot(*zip(*points), STYLES[program], label=LABELS[program])
    by_maps.axhline(LIMIT_GOAL, color="grey", linewidth=0.8, linestyle="-.", label=f"goal {LIMIT_GOAL}")
    by_maps.set_xscale("log", base=2)
    ticks = sorted({p["cat"]["maps"] for p in counts})
    by_maps.set_xticks(ticks, [str(t) for t in ticks])
    by_maps.set_xlabel("maps (the largest inputs of the series)")
    by_maps.set_ylabel("median time ÷ streaming limit per round")
    by_maps.set_title("Time against map count")
    for axes in (by_size, memory, by_maps):
        axes.minorticks_off()
        axes.grid(True, which="both", alpha=0.3)
        axes.legend(fontsize="small")
    br.save_chart(figure, path)


def large(build, results, mb, limit):
    """The large case: one run each, the tool's under limit."""
    scratch = br.fresh_folder(os.path.join(build, "tool_bench_large"))
    vertices = br.vertices_for(mb, 64)
    inputs = make_inputs(scratch, 2, vertices, 64)
    tool = os.path.join(build, "tool", "tessaweld")
    merged, cat, plugin = (os.path.join(scratch, f) for f in ("merged.smp", "cat.smp", "plugin.smp"))
    parts = [os.path.join(scratch, f"part-{i}.smp") for i in range(2)]
    # (name, limit, command, files removed after it): the inputs, the merged
    # file and the split's parts together are about 6 x MB.
    steps = [("cat", None, ["sh", "-c", 'cat "$1" "$2" > "$3"', "sh", *inputs, cat], [cat]),
             ("merge", limit, [tool, "merge", *inputs, "-o", merged], []),
             ("split-like", limit, [tool, "split", merged, "-o", parts[0], "-o", parts[1], "--like", *inputs],
              [merged, *parts]),
             ("plugin", limit, [os.path.join(build, "bench", "plugin_merge"), *inputs, plugin], [plugin])]
    stats = os.path.join(scratch, "time.txt")
    rows = []
    print(f"2 x {mb} MB, 64 maps; the tool and plugin_merge limited to {limit} bytes of address space")
    for name, step_limit, command, made in steps:
        run = br.timed(command, stats, step_limit)
        ok = run.status == 0
        if name == "split-like" and ok:
            ok = all(filecmp.cmp(a, b, shallow=False) for a, b in zip(parts, inputs))
        br.remove(*made)
        rows.append({"program": name, "limit_bytes": step_limit or "", "succeeded": ok,
                     "seconds": f"{run.seconds:.2f}", "peak_rss_bytes": run.rss, "minor_faults": run.faults})
        print(f"{name:12} {'succeeded' if ok else 'FAILED'} in {run.seconds:.2f} s, peak RSS "
              f"{run.rss / br.MiB:.1f} MiB, {run.faults} minor faults", flush=True)
    shutil.rmtree(scratch)
    with open(os.path.join(results, "tool_bench_large.csv"), "w") as f:
        f.write(f"# 2 x {mb} MB inputs with 64 maps ({vertices} vertices each), one run each\n")
        f.write(",".join(rows[0]) + "\n")
        for row in rows:
            f.write(",".join(str(v) for v in row.values()) + "\n")
    tool_ok = all(r["succeeded"] for r in rows if r["program"] in ("merge", "split-like"))
    print(f"goal: merge and split back of 2 x {mb} MB under {limit} bytes: {'met' if tool_ok else 'MISSED'}")
    return tool_ok


def main():
    parser = br.arguments(__doc__, "tool_bench", rounds=7, pause=0.5)
    parser.add_argument("--large", action="store_true", help="the large case alone")
    parser.add_argument("--large-mb", type=int, default=3000)
    parser.add_argument("--limit", type=int, default=2**30)
    args = parser.parse_args()
    if not args.redraw:
        br.require(args.build, "tool/tessaweld", "bench/plugin_merge", "bench/stream_limit")
    if args.large:
        os.makedirs(args.results, exist_ok=True)
        sys.exit(0 if large(args.build, args.results, args.large_mb, args.limit) else 1)
    br.run_benchmark(args, "tool_bench", shapes(), measure, draw, report, ("tool/tessaweld",))

if __name__ == "__main__":
    main()

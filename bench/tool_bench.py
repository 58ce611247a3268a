#!/usr/bin/python3
"""The tool's benchmark: a script to run by hand, not a test.

    bench/tool_bench.py [BUILD_DIR] [--windows WINDOWS_BUILD_DIR|none]
                        [--rounds N] [--pause SECONDS] [--results DIR]
                        [--only SHAPE,...] [--redraw]
    bench/tool_bench.py [BUILD_DIR] --large [--large-mb MB] [--limit BYTES]

Merges SMP files of version 5 (random 32-bit floats) with `tessaweld merge`
and splits the merged file back with `tessaweld split`, in BUILD_DIR/tool-bench
(default build/native), in these series:

    goals     2 x (16 vertices x 32,767 maps), 2 x (244 x 4096), 32 x (244 x 4096),
              2 x (163,842 x 64), 2 x (1,000,000 x 64), and a merge of
              3,000 x (4,000 x 4) whose inputs come through --inputs-from
    size      2 x 4, 64, 256 and 1024 MB, 64 maps each
    maps      the same sizes with 1, 64 and 4096 maps
    vertices  2 x 40,962, 163,842 and 300,000 vertices, 64 maps each
    inputs    8 x 64 MB, 64 maps each
    memory    2 x 4 MB of 32,767 maps, 32 x 4 MB of 4096 maps

Every shape is timed in N rounds (default 7) with these programs, in the
interleaved runs of bench/bench_runner.py (a random order in every round, a
pause after every run, default 0.5 s, and a sync before it), the inputs and the
merged file in the page cache:

    merge        tessaweld merge IN1 IN2 ... -o OUT (3,000 inputs: --inputs-from LIST)
    split-at     tessaweld split MERGED -o OUT1 -o OUT2 ... --at N1,...
    split-like   tessaweld split MERGED -o OUT1 -o OUT2 ... --like IN1 IN2 ...
    cat          cat IN1 IN2 ... > OUT
    limit-*      bench/stream_limit merge, split-at and split-like: the reference,
                 which reads each input once, front to back through a buffer of
                 64 KiB, parses its records as they pass and writes each output
                 through a buffer of 1 MiB, with no check, no first pass and no
                 temporary file
    plugin       plugin_merge IN1 IN2 OUT: the plug-in's merge (two inputs)
    win-merge    the Windows tool of WINDOWS_BUILD_DIR (default build/windows)
    win-split    under Wine: merge, and split --like
    win-start    tessaweld.exe --help under Wine: what starting a program costs there

The merge of 3,000 inputs runs merge, cat and the reference's merge only.
The first round checks every output: each merge's against the merged file
(made untimed by the tool and, for two inputs, found equal to
plugin_merge's), split --like's against the inputs, split --at's first part
against the first input, and counts the bytes each program wrote. Prints per
shape the medians and spreads of the per-round ratios to cat and to the
reference (a split's ratio to cat per byte written: cat writes the inputs'
bytes), peak resident memory and minor faults, then checks the goals: merge
<= 1.2 x cat; split --at and --like <= 1.3 x cat per byte written; with 64
maps or fewer and 163,842 vertices or more, all three <= 1.0 x cat; the
tool's peak RSS <= 16 MiB; at every shape; the Windows tool under Wine <= 1.3
x the native tool at 2 x 256 MB with 64 maps. Writes DIR/tool_bench.csv and
DIR/tool_bench.svg (default DIR bench/results); --redraw only draws the chart
again from the CSV.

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

# The goals' shapes as (inputs, vertices, maps), and the merge of many
# inputs given through --inputs-from.
GOAL_SHAPES = ((2, 16, 32767), (2, 244, 4096), (32, 244, 4096), (2, 163842, 64), (2, 1000000, 64))
LISTED = (3000, 4000, 4)
SIZES = (4, 64, 256, 1024)
MAP_COUNTS = (1, 64, 4096)
VERTEX_COUNTS = (40962, 163842, 300000)  # surfaces of these sizes, 64 maps each
MANY = (8, 64)                 # the many-input merge: 8 inputs of 64 MB
# Many map records: 2 x 4 MB of 32,767 maps, 32 x 4 MB of 4096 maps.
MEMORY = ((2, 4, 32767), (32, 4, 4096))
MERGE_GOAL = 1.2               # merge ÷ cat
SPLIT_GOAL = 1.3               # split ÷ cat per byte written
LARGE_BLOCK_GOAL = 1.0         # all three ÷ cat with few maps of many vertices
LARGE_BLOCKS = (64, 163842)    # at most these maps, at least these vertices
LIMIT = {"merge": "limit-merge", "split-at": "limit-split-at", "split-like": "limit-split-like"}
RSS_GOAL = 16 * br.MiB
WINE_GOAL = 1.3                # Windows tool ÷ native tool
WINE_SHAPE = "2x256MB-64maps"
TOOL = ("merge", "split-at", "split-like")
LABELS = {"merge": "tessaweld merge", "split-at": "tessaweld split --at", "split-like": "tessaweld split --like",
          "cat": "cat", "plugin": "plug-in merge (plugin_merge)", "win-merge": "merge, Windows under Wine",
          "win-split": "split --like, Windows under Wine", "win-start": "Windows program's start under Wine",
          "limit-merge": "reference: merge", "limit-split-at": "reference: split --at",
          "limit-split-like": "reference: split --like"}
STYLES = {"merge": "o-", "split-at": "s-", "split-like": "^-", "cat": "x:", "plugin": "P--",
          "win-merge": "D-", "win-split": "v-", "win-start": ".:", "limit-merge": "o:",
          "limit-split-at": "s:", "limit-split-like": "^:"}


def shapes():
    """(name, series, inputs, vertices, maps), each shape once."""
    found = {}
    for count, vertices, maps in GOAL_SHAPES + (LISTED,):
        found.setdefault((count, vertices, maps), [f"{count}x{vertices}v-{maps}maps", []])[1].append("goals")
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
    limit = os.path.join(build, "bench", "stream_limit")
    if len(inputs) >= LISTED[0]:
        listed = os.path.join(os.path.dirname(merged), "inputs.txt")
        with open(listed, "w") as f:
            f.write("".join(path + "\n" for path in inputs))
        return {"merge": [tool, "merge", "--inputs-from", listed, "-o", outputs["merge"][0]],
                "cat": ["sh", "-c", 'out=$1; xargs cat < "$2" > "$out"', "sh", outputs["cat"][0], listed],
                "limit-merge": [limit, "merge", outputs["limit-merge"][0], *inputs]}
    result = {
        "merge": [tool, "merge", *inputs, "-o", outputs["merge"][0]],
        "split-at": [tool, "split", merged, *named("split-at"), "--at", at],
        "split-like": [tool, "split", merged, *named("split-like"), "--like", *inputs],
        "cat": ["sh", "-c", 'out=$1; shift; cat "$@" > "$out"', "sh", outputs["cat"][0], *inputs],
    }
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
    written = {}
    runs = br.run_rounds(run, rounds, pause, scratch, {p: outputs[p] for p in run}, expected, written)
    total = sum(os.path.getsize(path) for path in inputs)
    br.remove(*inputs, merged, os.path.join(scratch, "inputs.txt"))
    rows = br.rows_of(name, runs, series=series, inputs=count, vertices=vertices, maps=maps, inputs_bytes=total)
    for row in rows:
        row["written_bytes"] = written.get(row["program"]) or ""
    return rows


def to_cat(p, program):
    """The per-round ratios of program to cat; a split's per byte written."""
    values = br.ratios(p[program], p["cat"])
    if program.startswith("split"):
        values = [v * p["cat"]["inputs_bytes"] / p[program]["written_bytes"] for v in values]
    return values


def goal_of(p, program):
    """The goal of program ÷ cat at shape p."""
    cat = p["cat"]
    if cat["maps"] <= LARGE_BLOCKS[0] and cat["vertices"] >= LARGE_BLOCKS[1]:
        return LARGE_BLOCK_GOAL
    return MERGE_GOAL if program == "merge" else SPLIT_GOAL


def report(rows):
    """Prints the table of every shape's figures and the goals; True when every goal is met."""
    shapes = br.by_program(rows)
    lines = []
    cell = lambda p, values, program: br.ratio_text(values) if program in p else "–"  # noqa: E731
    for p in shapes.values():
        cat = p["cat"]
        cells = [br.inputs_text(cat), str(cat["maps"]), str(cat["vertices"]), f"{cat['median_s']:.3f} s"]
        cells += [cell(p, to_cat(p, program) if program in p else [], program) for program in TOOL]
        cells += [cell(p, to_cat(p, LIMIT[program]) if LIMIT[program] in p else [], LIMIT[program])
                  for program in TOOL]
        cells += [cell(p, br.ratios(p[program], p[LIMIT[program]]) if program in p else [], program)
                  for program in TOOL]
        cells.append(cell(p, br.ratios(p["plugin"], cat) if "plugin" in p else [], "plugin"))
        cells.append(" / ".join(f"{p[program]['peak_rss_bytes'] / br.MiB:.1f}" if program in p else "–"
                                for program in TOOL + ("plugin",)))
        if "win-merge" in p:
            cells += [br.ratio_text(br.ratios(p["win-merge"], p["merge"])),
                      br.ratio_text(br.ratios(p["win-split"], p["split-like"])), f"{p['win-start']['median_s']:.3f} s"]
        lines.append(cells)
    br.table(["inputs", "maps", "vertices", "cat", "merge ÷ cat", "split --at ÷ cat per byte",
              "split --like ÷ cat per byte", "reference: merge ÷ cat", "reference: --at ÷ cat per byte",
              "reference: --like ÷ cat per byte", "merge ÷ reference", "split --at ÷ reference",
              "split --like ÷ reference", "plug-in ÷ cat", "peak RSS, MiB: merge / --at / --like / plug-in",
              "Windows ÷ Linux: merge", "Windows ÷ Linux: split --like", "Wine's start"], lines)
    met = True
    for name, p in shapes.items():
        for program in TOOL:
            if program not in p:
                continue
            limit = goal_of(p, program)
            ratio = br.spread(to_cat(p, program))[0]
            per = " per byte written" if program.startswith("split") else ""
            met &= br.goal(f"{name}: {program} <= {limit} x cat{per}", ratio, limit, f"{ratio:.2f}")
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
        points = [(p[program]["inputs_bytes"] / br.MB, br.spread(to_cat(p, program) if program in TOOL else
                                                                 br.ratios(p[program], p["cat"])))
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
    by_size.axhline(LARGE_BLOCK_GOAL, color="grey", linewidth=0.8, linestyle="-.",
                    label=f"goal {LARGE_BLOCK_GOAL} (163,842 vertices and up)")
    by_size.set_yscale("log")
    by_size.set_ylabel("time ÷ cat per round (a split's per byte written)")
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
    # The largest size of the series, whatever its records add.
    counts = [p for p in in_series("maps") if p["cat"]["shape"].startswith(f"2x{max(SIZES)}MB-")]
    for program in TOOL:
        points = [(p[program]["maps"], br.spread(to_cat(p, program))[0]) for p in counts]
        if points:
            by_maps.plot(*zip(*points), STYLES[program], label=LABELS[program])
    by_maps.axhline(MERGE_GOAL, color="grey", linewidth=0.8, linestyle="-.", label=f"merge's goal {MERGE_GOAL}")
    by_maps.set_xscale("log", base=2)
    ticks = sorted({p["cat"]["maps"] for p in counts})
    by_maps.set_xticks(ticks, [str(t) for t in ticks])
    by_maps.set_xlabel("maps (the largest inputs of the series)")
    by_maps.set_ylabel("median time ÷ cat per round (a split's per byte written)")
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

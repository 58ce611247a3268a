"""What the merge and tool benchmarks share: their inputs, the interleaved
runs, the paired ratios, the Windows programs under Wine, the CSV.

Every shape is timed in rounds. In each round every program of the shape runs
once, in an order drawn at random for that round, with a sync and a pause after each run
(memory freed a moment before is slower to fault in again, and a fixed order
hands that cost to whichever program follows the same one every time). A
ratio of two programs is taken per round, from the two runs of that round,
and reported as the median over the rounds with its spread (lowest and
highest). Each run's wall-clock time is taken around /usr/bin/time -v, which
gives its peak resident memory and minor page faults.
"""
import argparse
import contextlib
import csv
import filecmp
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time

try:
    import matplotlib
    import numpy as np
except ImportError as missing:
    sys.exit(f"the benchmarks need numpy and matplotlib ({missing}): "
             "apt-get install python3-numpy python3-matplotlib")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import smp  # noqa: E402

MB = 10**6
MiB = 2**20
VERSION = 5
MAP_TYPES = (1, 2, 3, 4)


def vertices_for(file_mb, maps):
    """The vertex count that gives a file of about file_mb MB of values in maps maps."""
    return file_mb * MB // (4 * maps)


def write_input(path, seed, hemisphere, vertices, maps):
    """A file of version 5 with maps maps of random 32-bit floats, written map
    by map so that files larger than memory can be made."""
    rng = np.random.default_rng(seed)
    surface = f"{hemisphere}_inflated.srf"
    head = smp.encode({"version": VERSION, "vertex_count": 0, "surface": surface, "maps": []})
    with open(path, "wb") as f:
        # The header with its counts; the records' bytes come from a file of
        # one map without values, after its own header.
        f.write(struct.pack("<hih", VERSION, vertices, maps) + head[8:])
        for i in range(maps):
            record = {"type": MAP_TYPES[i % len(MAP_TYPES)], "text1": f"condition {i}",
                      "text2": f"{hemisphere}: map {i}", "values": b""}
            f.write(smp.encode({"version": VERSION, "vertex_count": 0, "surface": "", "maps": [record]})[9:])
            rng.standard_normal(vertices, dtype=np.float32).tofile(f)


def warm(*paths):
    """Reads files into the page cache."""
    for path in paths:
        subprocess.run(["cat", path], check=True, stdout=subprocess.DEVNULL)


def fresh_folder(path):
    """An empty folder at path, whatever an earlier run left there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def make(command):
    """Runs command untimed, to make a file that the runs are checked against."""
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def remove(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


class Run:
    def __init__(self, status, seconds, rss, faults):
        self.status, self.seconds, self.rss, self.faults = status, seconds, rss, faults


def timed(command, stats_path, limit=None):
    """Runs command under /usr/bin/time -v (and with limit, under prlimit
    --as=limit): a Run with its exit status. Its standard error goes to a
    file beside stats_path (under Wine, processes that outlive the command
    would hold a pipe open), and is shown when the command failed."""
    prefix = ["prlimit", f"--as={limit}", "--"] if limit else []
    errors = stats_path + ".err"
    with open(errors, "wb") as error_file:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-v", "-o", stats_path] + prefix + command,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=error_file)
        seconds = time.perf_counter() - start
    if done.returncode != 0:
        with open(errors, errors="replace") as error_file:
            sys.stderr.write(error_file.read())
    fields = {}
    with open(stats_path) as f:
        for line in f:
            name, _, value = line.strip().rpartition(": ")
            fields[name] = value
    return Run(done.returncode, seconds, int(fields["Maximum resident set size (kbytes)"]) * 1024,
               int(fields["Minor (reclaiming a frame) page faults"]))


def run_rounds(commands, rounds, pause, scratch, outputs, expected, written=None):
    """Runs every command of commands ({name: argv}) once per round, in a new
    random order each round, pausing after each run. After each run, untimed,
    the files outputs[name] are removed, in the first round once each was
    found to hold the same bytes as its file in expected[name] (a program
    without expected files is not checked), and their bytes counted in
    written[name] when written is given. {name: [Run of each round]};
    exits when a command fails or writes what it should not."""
    stats = os.path.join(scratch, "time.txt")
    runs = {name: [] for name in commands}
    for number in range(rounds):
        for name in random.sample(list(commands), len(commands)):
            run = timed(commands[name], stats)
            if run.status != 0:
                sys.exit(f"{name} failed: {' '.join(commands[name])}")
            runs[name].append(run)
            if number == 0:
                if written is not None:
                    written[name] = sum(os.path.getsize(path) for path in outputs[name])
                for made, wanted in zip(outputs[name], expected.get(name, [])):
                    if not filecmp.cmp(made, wanted, shallow=False):
                        sys.exit(f"{name} wrote {made}, which differs from {wanted}")
            remove(*outputs[name])
            os.sync()
            time.sleep(pause)
    remove(stats, stats + ".err")
    return runs


def spread(values):
    """(median, lowest, highest)."""
    return statistics.median(values), min(values), max(values)


def ratios(row, other):
    """The per-round ratios of row's times to other's (two CSV rows of one shape)."""
    return [a / b for a, b in zip(row["seconds"], other["seconds"])]


def ratio_text(values):
    median, low, high = spread(values)
    return f"{median:.2f} ({low:.2f}–{high:.2f})"


def inputs_text(row):
    """The shape's inputs as the README's tables give them: "2 × 256 MB"."""
    each = row['inputs_bytes'] / row['inputs']
    return f"{row['inputs']} × {each / MB:.0f} MB" if each >= MB else f"{row['inputs']} × {each / 1000:.0f} KB"


def table(head, lines):
    """Prints a Markdown table."""
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for cells in lines:
        print("| " + " | ".join(cells) + " |")


class Wine:
    """The Windows build's programs under Wine, in a prefix of the benchmarks'
    own inside that build (the tests' prefix stays theirs), with a wineserver
    kept running for the whole benchmark so that no run pays for starting one."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        cache = {}
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                cache[name.partition(":")[0]] = value
        self.wine, self.server = cache.get("TESSAWELD_WINE"), cache.get("TESSAWELD_WINESERVER")
        if not self.wine or not self.server:
            sys.exit(f"{build} has no Wine: the Windows programs cannot run")
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.build, "bench-wineprefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")

    def __enter__(self):
        # Made on first use; the server stays until __exit__ stops it.
        os.makedirs(self.env["WINEPREFIX"], exist_ok=True)
        subprocess.run([self.server, "-p"], env=self.env, check=True)
        subprocess.run([self.wine, "wineboot", "--init"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run([self.server, "-k"], env=self.env)

    def command(self, program, *arguments):
        return ["env"] + [f"{k}={self.env[k]}" for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINEARCH")] + \
            [self.wine, os.path.join(self.build, program + ".exe")] + list(arguments)


def require(build, *programs):
    for program in programs:
        path = os.path.join(build, program)
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: build it first ({os.path.basename(program)})")


def arguments(doc, name, rounds, pause):
    """The command line every benchmark takes; more can be added to the parser
    before it parses."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", type=os.path.abspath, default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--windows", default=os.path.join(ROOT, "build", "windows"),
                        help="the Windows build folder (default build/windows); 'none' to leave Wine out")
    parser.add_argument("--rounds", type=int, default=rounds)
    parser.add_argument("--pause", type=float, default=pause, help="seconds after each run")
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--only", help="shapes by name, comma-separated")
    parser.add_argument("--redraw", action="store_true", help=f"only draw the chart again from DIR/{name}.csv")
    return parser


# larger_bytes: the larger of what a program read and wrote, and
# written_bytes: what it wrote, where a benchmark measures them (empty
# elsewhere).
FIELDS = ["shape", "series", "inputs", "vertices", "maps", "inputs_bytes", "program", "median_s",
          "peak_rss_bytes", "minor_faults", "rounds", "seconds", "larger_bytes", "written_bytes"]


def rows_of(shape, runs, **columns):
    """The CSV rows of one shape: columns, and for each program its median
    time, highest peak RSS, median minor faults and every round's time."""
    return [dict(columns, shape=shape, program=name, median_s=statistics.median(r.seconds for r in every),
                 peak_rss_bytes=max(r.rss for r in every),
                 minor_faults=int(statistics.median(r.faults for r in every)), rounds=len(every),
                 seconds=[r.seconds for r in every])
            for name, every in runs.items()]


def write_csv(path, rows):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS)
        writer.writeheader()
        for row in rows:
            writer.writerow(dict(row, seconds=" ".join(f"{t:.4f}" for t in row["seconds"])))


def read_csv(path):
    with open(path, newline="") as f:
        return [dict(r, inputs=int(r["inputs"]), vertices=int(r["vertices"]), maps=int(r["maps"]),
                     inputs_bytes=int(r["inputs_bytes"]), median_s=float(r["median_s"]),
                     peak_rss_bytes=int(r["peak_rss_bytes"]), minor_faults=int(r["minor_faults"]),
                     rounds=int(r["rounds"]), seconds=[float(t) for t in r["seconds"].split()],
                     larger_bytes=int(r["larger_bytes"]) if r.get("larger_bytes") else None,
                     written_bytes=int(r["written_bytes"]) if r.get("written_bytes") else None)
                for r in csv.DictReader(f)]


def by_program(rows):
    """{shape: {program: row}}, shapes in the order of rows."""
    shapes = {}
    for row in rows:
        shapes.setdefault(row["shape"], {})[row["program"]] = row
    return shapes


def pyplot():
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def save_chart(figure, path):
    figure.tight_layout()
    figure.savefig(path, format="svg", metadata={"Date": None})


def goal(text, value, limit, shown):
    """Prints a goal's line; True when it is met."""
    met = value <= limit
    print(f"goal: {text}: {shown} {'met' if met else 'MISSED'}")
    return met


def run_benchmark(args, name, shapes, measure, draw, report, windows_programs):
    """A benchmark's whole run from its parsed arguments: every shape of
    shapes (those of --only) measured with measure(build, wine, scratch,
    shape, rounds, pause), which returns the shape's rows, then the CSV, the
    chart (draw(rows, path)) and the table and goals (report(rows), True
    when every goal is met); with --redraw only the last two, from the CSV.
    Exits with status 1 when a goal is missed."""
    csv_path = os.path.join(args.results, f"{name}.csv")
    svg_path = os.path.join(args.results, f"{name}.svg")
    if not args.redraw:
        wine = None
        if args.windows != "none":
            require(args.windows, *(program + ".exe" for program in windows_programs))
            wine = Wine(args.windows)
        scratch = fresh_folder(os.path.join(args.build, name))
        os.makedirs(args.results, exist_ok=True)
        chosen = [s for s in shapes if not args.only or s[0] in args.only.split(",")]
        print(f"{args.rounds} rounds, a random order in each, pause {args.pause} s", flush=True)
        rows = []
        with wine or contextlib.nullcontext():
            for shape in chosen:
                rows += measure(args.build, wine, scratch, shape, args.rounds, args.pause)
                print(f"{shape[0]} measured", flush=True)
        shutil.rmtree(scratch)
        write_csv(csv_path, rows)
    rows = read_csv(csv_path)
    draw(rows, svg_path)
    sys.exit(0 if report(rows) else 1)

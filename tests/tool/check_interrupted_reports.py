#!/usr/bin/env python3
"""A large batch interrupted again and again: its report names every job
done, whatever its standard output is (Linux).

    check_interrupted_reports.py TOOL SAMPLES_DIR

One list of many small merges (inputs of a few vertices, made here by
scripts/smp.py) is run with --skip-existing, round after round, most from
none done and some going on from the round before, each round ended by SIGINT or SIGTERM (some by two at once) at a random moment while
jobs run, its report going to a file, to a pipe read as it comes, or to a
pipe that nobody reads until the signal was sent, so that it is full; with
--json and without. After each round the report is held against the
outputs on disk:
- the jobs of the line "the jobs of these lines were done" are the ones
  whose outputs are there (those made in this round, and of those made
  before, the ones it skipped);
- with --json, every line is whole JSON; the jobs "succeeded" are exactly
  the outputs new in this round, the jobs "skipped" had theirs before;
- without it, the names on standard output are exactly the new outputs;
- every output there is whole, and no temporary file is left.
"""
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))
import smp  # noqa: E402

JOBS = 30000
LEAD = "tessaweld: interrupted; the jobs of these lines were done: "


def fail(text):
    sys.exit("FAILED: " + text)


def tiny(samples, name, vertices):
    record = smp.read(os.path.join(samples, name))
    record["vertex_count"] = vertices
    for m in record["maps"]:
        m["values"] = bytes(4 * vertices)
    return smp.encode(record)


def present(work):
    """The lines whose output is there, and the temporary files left."""
    lines, temporary = set(), []
    for entry in os.scandir(work):
        if entry.name.startswith("out") and entry.name.endswith(".smp"):
            lines.add(int(entry.name[3:-4]))
        elif entry.name.endswith(".tmp"):
            temporary.append(entry.name)
    return lines, temporary


def line_ranges(text):
    lines = set()
    for item in text.split(", "):
        if item != "none":
            first, _, last = item.partition("-")
            lines.update(range(int(first), int(last or first) + 1))
    return lines


class Reader(threading.Thread):
    """Reads a pipe to its end, from the start or only once released."""

    def __init__(self, pipe, waits):
        super().__init__(daemon=True)
        self.pipe, self.data = pipe, b""
        self.released = threading.Event()
        if not waits:
            self.released.set()
        self.start()

    def run(self):
        self.released.wait()
        self.data = self.pipe.read()


def one_round(tool, work, size, mode, as_json, signals, rng):
    what = "%s, report to %s%s, %s" % ("--json" if as_json else "names", mode,
                                       "", "+".join(signal.Signals(s).name for s in signals))
    before, _ = present(work)
    command = [tool, "batch", "jobs.txt", "-j", "8", "--skip-existing"] + (["--json"] if as_json else [])
    with tempfile.TemporaryFile(dir=work) as out_file, tempfile.TemporaryFile(dir=work) as err_file:
        if mode == "file":
            process = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=out_file,
                                       stderr=err_file)
            readers = []
        else:
            process = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            readers = [Reader(process.stdout, mode == "a full pipe"), Reader(process.stderr, mode == "a full pipe")]
        # Until its threads have started (they check the list's lines, then
        # run the jobs), then a moment more.
        end = time.monotonic() + 30
        while process.poll() is None and len(os.listdir("/proc/%d/task" % process.pid)) == 1:
            if time.monotonic() > end:
                fail("%s: no job began" % what)
            time.sleep(0.002)
        time.sleep(rng.uniform(0, 0.25))
        for number in signals:
            process.send_signal(number)
        for reader in readers:
            reader.released.set()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("%s: still running a minute after the signal" % what)
        for reader in readers:
            reader.join(timeout=60)
        if readers:
            out, err = readers[0].data, readers[1].data
        else:
            out_file.seek(0)
            err_file.seek(0)
            out, err = out_file.read(), err_file.read()
    after, temporary = present(work)
    new = after - before
    if temporary:
        fail("%s: left %s" % (what, temporary[:5]))
    if before - after:
        fail("%s: outputs gone: %s" % (what, sorted(before - after)[:10]))
    for line in new:
        if os.path.getsize(os.path.join(work, "out%d.smp" % line)) != size:
            fail("%s: out%d.smp is not whole" % (what, line))
    error = err.decode()
    if process.returncode == 0:
        done = set(range(1, JOBS + 1))
        if after != done:
            fail("%s: exit status 0 with %d outputs missing" % (what, JOBS - len(after)))
    else:
        if process.returncode != -signals[0]:
            fail("%s: exit status %d rather than by the signal: %r" % (what, process.returncode, error[-300:]))
        if error == "" and not new:
            # Interrupted while the list's lines were still being checked
            # (on the batch's threads): no job had begun, so there is
            # nothing to report.
            done = set()
        elif not error.startswith(LEAD) or error.count("\n") != 1:
            fail("%s: standard error %r" % (what, error[:300]))
        else:
            done = line_ranges(error[len(LEAD):].strip())
    if not new <= done:
        fail("%s: %d jobs whose outputs are new not named done: %s" % (what, len(new - done), sorted(new - done)[:10]))
    if not done <= after:
        fail("%s: jobs named done without their outputs: %s" % (what, sorted(done - after)[:10]))
    if as_json:
        text = out.decode()
        if text and not text.endswith("\n"):
            fail("%s: the JSON report ends in a cut line: %r" % (what, text[-100:]))
        succeeded, skipped = set(), set()
        for row in text.splitlines():
            try:
                job = json.loads(row)
            except ValueError:
                fail("%s: a line of the report is no JSON: %r" % (what, row))
            {"succeeded": succeeded, "skipped": skipped}[job["status"]].add(job["line"])
        if succeeded != new:
            fail("%s: %d jobs with new outputs not reported succeeded (%s), %d reported without them (%s)"
                 % (what, len(new - succeeded), sorted(new - succeeded)[:10], len(succeeded - new),
                    sorted(succeeded - new)[:10]))
        if not skipped <= before:
            fail("%s: jobs skipped without outputs before: %s" % (what, sorted(skipped - before)[:10]))
        if succeeded | skipped != done:
            fail("%s: the JSON report and standard error differ on %s" % (what, sorted((succeeded | skipped) ^ done)[:10]))
    else:
        names = out.decode().split("\n")
        if names[-1] != "":
            fail("%s: standard output ends in a cut name: %r" % (what, names[-1]))
        printed = {int(name[3:-4]) for name in names[:-1]}
        if printed != new:
            fail("%s: %d new outputs not named on standard output (%s), %d named without them"
                 % (what, len(new - printed), sorted(new - printed)[:10], len(printed - new)))
    return len(new), len(done)


def main():
    tool, samples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rng = random.Random(os.environ.get("TESSAWELD_TEST_SEED", time.time_ns()))
    with tempfile.TemporaryDirectory() as work:
        for name, vertices in (("left.smp", 3), ("right.smp", 2)):
            with open(os.path.join(work, name), "wb") as f:
                f.write(tiny(samples, name, vertices))
        with open(os.path.join(work, "jobs.txt"), "w") as f:
            for line in range(1, JOBS + 1):
                f.write("merge left.smp right.smp -o out%d.smp\n" % line)
        subprocess.run([tool, "merge", "left.smp", "right.smp", "-o", "whole.smp", "-q"], cwd=work, check=True)
        size = os.path.getsize(os.path.join(work, "whole.smp"))
        os.unlink(os.path.join(work, "whole.smp"))
        rounds = []
        for mode in ("a file", "a pipe", "a full pipe"):
            for as_json in (True, False):
                for number in (signal.SIGINT, signal.SIGTERM):
                    rounds.append((mode, as_json, [number] * rng.choice((1, 1, 2))))
        rng.shuffle(rounds)
        totals = []
        for mode, as_json, signals in rounds:
            # Most rounds from none done; the others go on from the round
            # before, skipping what it did.
            if rng.random() < 0.6 or len(present(work)[0]) > JOBS * 0.8:
                for entry in os.scandir(work):
                    if entry.name.startswith("out"):
                        os.unlink(entry.path)
            totals.append(one_round(tool, work, size, mode, as_json, signals, rng))
    print("%d rounds interrupted, each report named every job done (%s new outputs, named done)"
          % (len(totals), ", ".join("%d/%d" % t for t in totals)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

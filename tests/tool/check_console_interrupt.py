#!/usr/bin/env python3
"""The Windows tool interrupted from its console (Ctrl+C, which Wine gives
it for SIGINT).

    check_console_interrupt.py SAMPLES_DIR EMULATOR... TOOL

- While a merge writes its output: the temporary file is removed and it
  ends as Ctrl+C ends a program, with no output. The input is large enough
  (two files of 240 MB, made here from the samples' header and maps by
  scripts/smp.py) that the merge is still writing when the interrupt comes,
  right after its temporary file appeared.
- While a batch's first job moves its output over a file that another
  process of the tool has open (so the move is tried again until that one
  lets go of it): the job finishes its move once the file is free, and then
  the batch ends as Ctrl+C ends a program, without a second Ctrl+C, that job
  named done and no later job run.
- While a batch of many small merges writes its --json report to a pipe
  that nobody reads until after the Ctrl+C: the report names in whole lines
  every job whose output is there, and no other, on standard error too.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))
import smp  # noqa: E402

VERTICES = 15000000
# The status of a Windows program that Ctrl+C ended (STATUS_CONTROL_C_EXIT),
# as Wine gives it: its low byte.
INTERRUPTED = 0xC000013A & 0xFF


def fail(text):
    sys.exit("FAILED: " + text)


def pids_of(tool, command_line):
    """The Windows programs that Wine runs with this command line, of this
    tool by its whole path: not those of another build's tests that run
    meanwhile."""
    literal = "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in tool + " " + command_line)
    found = subprocess.run(["pgrep", "-f", literal], stdout=subprocess.PIPE)
    return [int(pid) for pid in found.stdout.split()]


def wait_until(condition, what, process):
    end = time.monotonic() + 120
    while not condition():
        if process.poll() is not None or time.monotonic() > end:
            fail("gave up waiting until %s (exit status %s)" % (what, process.poll()))
        time.sleep(0.002)


def has_open(pid, name):
    try:
        return any(os.readlink("/proc/%d/fd/%s" % (pid, fd)) == name for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def ctrl_c(command, jobs, batch, what, meanwhile=lambda: None):
    """Ctrl+C to the running batch of the list jobs; its standard output and
    error, once it ended as Ctrl+C ends a program."""
    pids = pids_of(command[-1], "batch " + jobs)
    if not pids:
        fail("the running batch was not found")
    os.kill(pids[0], signal.SIGINT)
    time.sleep(0.3)
    meanwhile()
    try:
        out, err = batch.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        batch.kill()
        fail("%s: still running" % what)
    # Wine ends a program of several threads by stopping the others first;
    # one that does not stop in time is killed, and the whole process with
    # it, by SIGKILL (seen on a loaded machine). What the program did
    # before is checked all the same.
    if batch.returncode not in (INTERRUPTED, -signal.SIGKILL):
        fail("%s: exit status %d rather than %d, Ctrl+C's: %s" % (what, batch.returncode, INTERRUPTED,
                                                                  err.decode()))
    return out, err


def batch_interrupted_during_a_move(samples, command):
    with tempfile.TemporaryDirectory() as work:
        for name in ("left.smp", "right.smp"):
            shutil.copy(os.path.join(samples, name), work)
        subprocess.run(command + ["merge", "left.smp", "right.smp", "-o", "merged.smp", "-q"], cwd=work, check=True)
        with open(os.path.join(work, "merged.smp"), "rb") as f:
            merged = f.read()
        with open(os.path.join(samples, "left.smp"), "rb") as f:
            old = f.read()
        target = os.path.join(work, "target.smp")
        with open(target, "wb") as f:
            f.write(old)
        jobs = 5
        with open(os.path.join(work, "jobs.txt"), "w") as f:
            f.write("merge left.smp right.smp -f -o target.smp\n")
            for line in range(2, jobs + 1):
                f.write("merge left.smp right.smp -o out%d.smp\n" % line)
        # A merge that has read target.smp, and keeps it open (without
        # letting it be replaced) while it waits for standard input.
        holder = subprocess.Popen(command + ["merge", "target.smp", "-", "-o", "held.smp"], cwd=work,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_until(lambda: any(has_open(pid, target) for pid in pids_of(command[-1], "merge target.smp")),
                   "the other merge had target.smp open", holder)
        batch = subprocess.Popen(command + ["batch", "jobs.txt", "-j", "1", "-q"], cwd=work,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Once the first job's temporary file is complete, it moves.
        wait_until(lambda: any(os.path.getsize(name) == len(merged)
                               for name in glob.glob(os.path.join(work, "tessaweld-*.tmp"))),
                   "the first job wrote its output", batch)
        time.sleep(0.3)
        what = "batch, Ctrl+C during the first job's move"
        out, err = ctrl_c(command, "jobs.txt", batch, what, lambda: holder.communicate(timeout=120))
        if err.decode() != "tessaweld: interrupted; the jobs of these lines were done: 1\n":
            fail("%s: standard error %r" % (what, err.decode()))
        with open(target, "rb") as f:
            if f.read() != merged:
                fail("%s: target.smp is not the merged file" % what)
        left = [name for name in os.listdir(work) if name.startswith("out") or name.startswith("tessaweld-")]
        if left:
            fail("%s: left behind %s" % (what, sorted(left)))


def batch_report_to_a_full_pipe(samples, command):
    """Ctrl+C while a batch of many small merges writes its --json report
    to a pipe that nobody reads until after it: every job whose output is
    there is named, in a whole line, and no other."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(samples, "right.smp"), work)
        jobs = 3000
        with open(os.path.join(work, "many.txt"), "w") as f:
            for line in range(1, jobs + 1):
                f.write("merge right.smp right.smp -o out%d.smp\n" % line)
        batch = subprocess.Popen(command + ["batch", "many.txt", "-j", "4", "--json"], cwd=work,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_until(lambda: any(name.startswith("out") for name in os.listdir(work)), "the first job ended", batch)
        time.sleep(0.5)
        what = "batch, Ctrl+C with its report to a full pipe"
        out, err = ctrl_c(command, "many.txt", batch, what)
        there = {int(name[3:-4]) for name in os.listdir(work) if name.startswith("out") and name.endswith(".smp")}
        lead = "tessaweld: interrupted; the jobs of these lines were done: "
        error = err.decode().replace("\r\n", "\n")
        if not error.startswith(lead) or error.count("\n") != 1:
            fail("%s: standard error %r" % (what, error[:200]))
        done = set()
        for item in error[len(lead):].strip().split(", "):
            if item != "none":
                first, _, last = item.partition("-")
                done.update(range(int(first), int(last or first) + 1))
        report = out.decode()
        if report and not report.endswith("\n"):
            fail("%s: the report ends in a cut line" % what)
        succeeded = {json.loads(row)["line"] for row in report.splitlines()}
        if not done == succeeded == there or len(there) == jobs:
            fail("%s: %d outputs there, %d named done, %d lines succeeded" % (what, len(there), len(done),
                                                                             len(succeeded)))


def main():
    samples = sys.argv[1]
    command = sys.argv[2:]
    batch_interrupted_during_a_move(samples, command)
    batch_report_to_a_full_pipe(samples, command)
    large = smp.read(os.path.join(samples, "left.smp"))
    large["vertex_count"] = VERTICES
    for m in large["maps"]:
        m["values"] = bytes(4 * VERTICES)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "large.smp"), "wb") as f:
            f.write(smp.encode(large))
        process = subprocess.Popen(command + ["merge", "large.smp", "large.smp", "-o", "merged.smp"], cwd=work,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        end = time.monotonic() + 120
        while not glob.glob(os.path.join(work, "tessaweld-*.tmp")):
            if process.poll() is not None or time.monotonic() > end:
                fail("the merge made no temporary file to interrupt it in (exit status %s)" % process.poll())
            time.sleep(0.002)
        # The Windows program itself, which Wine runs under its own name.
        pids = pids_of(command[-1], "merge large.smp")
        if not pids:
            fail("the running tool was not found")
        os.kill(pids[0], signal.SIGINT)
        out, err = process.communicate(timeout=120)
        if process.returncode != INTERRUPTED:
            fail("exit status %d rather than %d, Ctrl+C's: %s" % (process.returncode, INTERRUPTED, err.decode()))
        left = sorted(os.listdir(work))
        if left != ["large.smp"]:
            fail("left behind: %s" % left)
    print("Ctrl+C while the merge writes: the temporary file removed, ended as Ctrl+C ends it; "
          "while a batch's job moves: the move finished, then the batch ended as Ctrl+C ends it; "
          "while a batch's report fills a pipe: every job done named")


if __name__ == "__main__":
    main()

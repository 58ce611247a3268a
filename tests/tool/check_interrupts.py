#!/usr/bin/env python3
"""The tool interrupted while it moves its outputs to their names, and cut off
by a broken pipe (Linux).

    check_interrupts.py TOOL SAMPLES_DIR

- The moves are slowed down by strace, which delays every rename by a second
  after it was made. A split over two existing parts (and a merge over an
  existing file) gets SIGINT, SIGTERM or SIGHUP right after its first move:
  it must finish as though none came, with exit status 0, every output new
  and named on standard output, and no temporary file left. (Before, the
  second part stayed old.)
- An interrupt before the moves still removes every temporary file and ends
  the tool by that signal, and leaves the old parts.
- A batch of splits gets SIGINT while one job is between its two moves: that
  job finishes them, and then the batch stops without a second signal, as an
  interrupt stops it: ended by SIGINT, no temporary file left, every job
  whole (both parts, the right bytes) or absent, and those whole named done,
  that job among them.
- A split whose first part goes to a pipe that its reader closes at once
  ends with no temporary file left beside the second part.
- An export and an import, their writes slowed down by strace, get SIGINT,
  SIGTERM or SIGHUP while they write: each ends by that signal, with no
  temporary file left and the old output untouched. Under a file-size limit
  (ulimit -f) each fails with "File too large", exit status 1, likewise.
Skips (77) without strace.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(text):
    sys.exit("FAILED: " + text)


def leftovers(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".tmp"))


def old_parts(work, names):
    for name in names:
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"old " + name.encode())


def wait_until(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            fail("gave up waiting until " + what)
        time.sleep(0.005)


def slowed(tool, args, work):
    """The tool under strace, each rename delayed by a second after it was made."""
    delay = "inject=rename,renameat,renameat2:delay_exit=1000000"
    return subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                             "-e", delay, tool] + args, cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def tool_pid(strace, tool):
    """The traced tool: the child of strace that runs it (strace starts
    others of its own for a moment first)."""
    def found():
        try:
            with open("/proc/%d/task/%d/children" % (strace.pid, strace.pid)) as f:
                children = f.read().split()
        except OSError:
            return None
        for child in children:
            try:
                if os.readlink("/proc/%s/exe" % child) == tool:
                    return int(child)
            except OSError:
                pass
        return None
    wait_until(lambda: found(), 10, "strace started the tool")
    return found()


def changed(path, before):
    try:
        return os.stat(path).st_ino != before
    except OSError:
        return False


def interrupted_during_moves(tool, samples, work, command, outputs, signal_number):
    old_parts(work, outputs)
    before = os.stat(os.path.join(work, outputs[0])).st_ino
    strace = slowed(tool, command, work)
    pid = tool_pid(strace, tool)
    wait_until(lambda: changed(os.path.join(work, outputs[0]), before), 30, "the first output was moved")
    os.kill(pid, signal_number)
    out, err = strace.communicate(timeout=60)
    what = "%s, %s during the moves" % (" ".join(command[:1]), signal.Signals(signal_number).name)
    if strace.returncode != 0:
        fail("%s: exit status %d rather than 0: %s" % (what, strace.returncode, err.decode()))
    for name in outputs:
        with open(os.path.join(work, name), "rb") as f:
            if f.read().startswith(b"old "):
                fail("%s: %s is still the old file" % (what, name))
    if out.decode().split() != outputs:
        fail("%s: standard output %r rather than the outputs' names" % (what, out.decode()))
    if leftovers(work):
        fail("%s: left %s" % (what, leftovers(work)))


def interrupted_before_moves(tool, work, command, outputs):
    old_parts(work, outputs)
    # Standard input that stays open: the tool waits for the merged file.
    process = subprocess.Popen([tool] + command, cwd=work, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdin.write(b"\x05")
    process.stdin.flush()
    time.sleep(0.3)
    process.send_signal(signal.SIGTERM)
    process.communicate(timeout=60)
    if process.returncode != -signal.SIGTERM:
        fail("interrupted before the moves: exit status %d rather than by SIGTERM" % process.returncode)
    for name in outputs:
        with open(os.path.join(work, name), "rb") as f:
            if not f.read().startswith(b"old "):
                fail("interrupted before the moves: %s was replaced" % name)
    if leftovers(work):
        fail("interrupted before the moves: left %s" % leftovers(work))


def batch_interrupted_during_moves(tool, work):
    jobs = 8
    parts = {}
    with open(os.path.join(work, "jobs.txt"), "w") as f:
        for line in range(1, jobs + 1):
            parts[line] = ["job%d-1.smp" % line, "job%d-2.smp" % line]
            f.write("split both.smp -o %s -o %s --at 4000\n" % tuple(parts[line]))
    strace = slowed(tool, ["batch", "jobs.txt", "-j", "2", "-q"], work)
    pid = tool_pid(strace, tool)
    moving = []

    def one_moved():
        moving[:] = [line for line in parts if any(os.path.exists(os.path.join(work, name))
                                                   for name in parts[line])]
        return moving
    wait_until(one_moved, 30, "a job moved its first part")
    os.kill(pid, signal.SIGINT)
    try:
        out, err = strace.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        strace.kill()
        fail("batch, SIGINT during a job's moves: still running")
    what = "batch, SIGINT during the moves of line %d" % moving[0]
    if strace.returncode != -signal.SIGINT:
        fail("%s: exit status %d rather than by SIGINT: %s" % (what, strace.returncode, err.decode()))
    lead = "tessaweld: interrupted; the jobs of these lines were done: "
    error = err.decode()
    if not error.startswith(lead):
        fail("%s: standard error %r" % (what, error))
    done = set()
    for item in error[len(lead):].splitlines()[0].split(", "):
        if item != "none":
            first, _, last = item.partition("-")
            done.update(range(int(first), int(last or first) + 1))
    if moving[0] not in done:
        fail("%s: the jobs done are %s, without it" % (what, sorted(done)))
    # The parts as the same split makes them without an interrupt.
    subprocess.run([tool, "split", "both.smp", "-o", "whole-1.smp", "-o", "whole-2.smp", "--at", "4000", "-q"],
                   cwd=work, check=True)
    expected = []
    for name in ("whole-1.smp", "whole-2.smp"):
        with open(os.path.join(work, name), "rb") as f:
            expected.append(f.read())
    whole = set()
    for line, names in parts.items():
        there = [os.path.exists(os.path.join(work, name)) for name in names]
        if any(there) and not all(there):
            fail("%s: line %d left only some of its parts" % (what, line))
        if all(there):
            whole.add(line)
            for name, content in zip(names, expected):
                with open(os.path.join(work, name), "rb") as f:
                    if f.read() != content:
                        fail("%s: %s is not the part it should be" % (what, name))
    # A job that moved meanwhile on the other thread is named too.
    if done != whole:
        fail("%s: lines %s named done, %s whole" % (what, sorted(done), sorted(whole)))
    if len(whole) == jobs:
        fail("%s: every job ran, as though no interrupt came" % what)
    if leftovers(work):
        fail("%s: left %s" % (what, leftovers(work)))


def broken_pipe(tool, work):
    for name in leftovers(work):
        os.unlink(os.path.join(work, name))
    reader = subprocess.Popen(["head", "-c", "100"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    process = subprocess.Popen([tool, "split", "big.smp", "-o", "-", "-o", "second.smp", "--at", "200000", "-f"],
                               cwd=work, stdout=reader.stdin, stderr=subprocess.PIPE)
    reader.stdin.close()
    process.communicate(timeout=60)
    reader.wait(timeout=60)
    if process.returncode not in (-signal.SIGPIPE, 1):
        fail("a broken pipe: exit status %d" % process.returncode)
    if leftovers(work):
        fail("a broken pipe left %s" % leftovers(work))


def conversion_interrupted(tool, work, command, output, signal_number):
    """command, its writes slowed down, gets the signal once its temporary
    file is there."""
    old_parts(work, [output])
    delay = "inject=write:delay_exit=200000"
    strace = subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", delay, tool]
                              + command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    pid = tool_pid(strace, tool)
    wait_until(lambda: leftovers(work), 30, "%s made its temporary file" % command[0])
    os.kill(pid, signal_number)
    out, err = strace.communicate(timeout=60)
    what = "%s, %s while it writes" % (command[0], signal.Signals(signal_number).name)
    if strace.returncode != -signal_number:
        fail("%s: exit status %d rather than by the signal: %s" % (what, strace.returncode, err.decode()))
    with open(os.path.join(work, output), "rb") as f:
        if f.read() != b"old " + output.encode():
            fail("%s: %s was replaced" % (what, output))
    if leftovers(work):
        fail("%s: left %s" % (what, leftovers(work)))


def conversion_too_large(tool, work, command, output):
    """command under a file-size limit below its output's size."""
    old_parts(work, [output])
    limited = ["/bin/sh", "-c", 'ulimit -f 64 && exec "$0" "$@"', tool] + command
    result = subprocess.run(limited, cwd=work, capture_output=True, timeout=60)
    what = "%s under ulimit -f" % command[0]
    if result.returncode != 1:
        fail("%s: exit status %d rather than 1: %s" % (what, result.returncode, result.stderr.decode()))
    if result.stderr.decode() != "tessaweld: %s: File too large\n" % output:
        fail("%s: standard error %r" % (what, result.stderr.decode()))
    with open(os.path.join(work, output), "rb") as f:
        if f.read() != b"old " + output.encode():
            fail("%s: %s was replaced" % (what, output))
    if leftovers(work):
        fail("%s: left %s" % (what, leftovers(work)))


def main():
    tool, samples = sys.argv[1:]
    if not shutil.which("strace"):
        print("strace was not found: skipped")
        return SKIP
    tool, samples = os.path.abspath(tool), os.path.abspath(samples)
    with tempfile.TemporaryDirectory() as work:
        left = os.path.join(samples, "left.smp")
        right = os.path.join(samples, "right.smp")
        subprocess.run([tool, "merge", left, right, "-o", os.path.join(work, "both.smp"), "-q"], check=True)
        split = ["split", "both.smp", "-o", "first.smp", "-o", "second.smp", "--at", "4000", "-f"]
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            interrupted_during_moves(tool, samples, work, split, ["first.smp", "second.smp"], number)
        interrupted_during_moves(tool, samples, work, ["merge", left, right, "-o", "merged.smp", "-f"],
                                 ["merged.smp"], signal.SIGTERM)
        interrupted_before_moves(tool, work, ["merge", left, "-", "-o", "waited.smp", "-f"], ["waited.smp"])
        batch_interrupted_during_moves(tool, work)
        # A file large enough that its first part (3 MB) cannot all wait in
        # the pipe.
        big = ["merge", "both.smp"] + ["both.smp"] * 30 + ["-o", "big.smp", "-q"]
        subprocess.run([tool] + big, cwd=work, check=True)
        broken_pipe(tool, work)
        # 3.9 MB of values: many writes, and more than the limit of 64 KiB.
        export = ["export", "big.smp", "-o", "big.func.gii", "--structure", "CortexLeft", "--encoding", "base64",
                  "-f"]
        imported = ["import", "whole.func.gii", "-o", "back.smp", "-f"]
        subprocess.run([tool] + export[:3] + ["whole.func.gii"] + export[4:], cwd=work, check=True,
                       capture_output=True)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            conversion_interrupted(tool, work, export, "big.func.gii", number)
            conversion_interrupted(tool, work, imported, "back.smp", number)
        for command, output in ((export, "big.func.gii"), (imported, "back.smp"),
                                (["export", "big.smp", "both.smp", "-o", "big.dscalar.nii", "--structure",
                                  "CortexLeft", "--structure", "CortexRight", "-f"], "big.dscalar.nii")):
            conversion_too_large(tool, work, command, output)
    print("interrupted during the moves: every output new, exit 0; before them: none, by the signal; "
          "a batch during a job's moves: that job done, then stopped; a broken pipe: no temporary file; "
          "an export and an import interrupted or past a file-size limit: no temporary file, the old output kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Windows tool interrupted from its console (Ctrl+C, which Wine gives
it for SIGINT) while it writes its output: the temporary file is removed and
it ends as Ctrl+C ends a program, with no output.

    check_console_interrupt.py SAMPLES_DIR EMULATOR... TOOL

The input is large enough (two files of 240 MB, made here from the samples'
header and maps by scripts/smp.py) that the merge is still writing when the
interrupt comes, right after its temporary file appeared.
"""
import glob
import os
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


def main():
    samples = sys.argv[1]
    command = sys.argv[2:]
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
        found = subprocess.run(["pgrep", "-f", "tessaweld.exe merge large.smp"], stdout=subprocess.PIPE)
        pids = found.stdout.split()
        if not pids:
            fail("the running tool was not found")
        os.kill(int(pids[0]), signal.SIGINT)
        out, err = process.communicate(timeout=120)
        if process.returncode != INTERRUPTED:
            fail("exit status %d rather than %d, Ctrl+C's: %s" % (process.returncode, INTERRUPTED, err.decode()))
        left = sorted(os.listdir(work))
        if left != ["large.smp"]:
            fail("left behind: %s" % left)
    print("Ctrl+C while the merge writes: the temporary file removed, ended as Ctrl+C ends it")


if __name__ == "__main__":
    main()

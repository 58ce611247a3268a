#!/usr/bin/env python3
"""Many saves to one name at once: each must succeed, and the file at the
end is whole.

    concurrent_saves.py SAMPLES_DIR COUNT TOOL [EMULATOR...]

COUNT copies of "tessaweld merge left.smp right.smp -o merged.smp -f" start
together (under Wine with the Windows build, where a replace can meet
another's swap of the same name, or its file still open); every one must
exit with 0, and merged.smp must be the two samples merged, as scripts/smp.py
merges them, with no temporary file of the tool's left.
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))
import smp  # noqa: E402


def main():
    samples, count, tool = sys.argv[1:4]
    emulator = sys.argv[4:]
    left, right = os.path.join(samples, "left.smp"), os.path.join(samples, "right.smp")
    expected = smp.merged(left, right)
    with tempfile.TemporaryDirectory() as work:
        command = emulator + [tool, "merge", left, right, "-o", "merged.smp", "-f", "-q"]
        runs = [subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT) for _ in range(int(count))]
        failures = []
        for run in runs:
            output, _ = run.communicate(timeout=600)
            if run.returncode != 0:
                failures.append("exit status %d: %s" % (run.returncode, output.decode("utf-8", "replace").strip()))
        if failures:
            sys.exit("FAILED: %d of %s saves failed:\n  %s" % (len(failures), count, "\n  ".join(failures)))
        with open(os.path.join(work, "merged.smp"), "rb") as f:
            if f.read() != expected:
                sys.exit("FAILED: merged.smp is not the samples merged")
        # The tool's own temporary files. (Wine's ReplaceFileW may leave
        # files of its own, rf*.tmp, when another replace of the same name
        # holds the old file: they are Wine's, not the tool's.)
        left = sorted(name for name in os.listdir(work) if name.startswith("tessaweld-"))
        if left:
            sys.exit("FAILED: left behind: %s" % left)
    print("%s saves to one name at once: every one written, the file whole" % count)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The Windows build's merge onto a disk that fills up, under Wine.

    full_disk_sweep.py WINE_RUN TOOL STANDIN PLUGIN SAMPLES

Merges SAMPLES/left.smp and SAMPLES/right.smp over an existing file on a
tmpfs made too small by a few pages, page by page up to one with room to
spare: with the tool (TOOL merge ... -f) and with the plug-in (PLUGIN) in the
host stand-in (STANDIN), both run through WINE_RUN. Under Wine a write to a
full disk can report success with a short count, so this is where a save that
trusts the system's word would report success with a cut-off file.

At every size a run either reports success and leaves exactly the merged file
(checked against a merge made here with scripts/smp.py), or reports the
failure and leaves the old file as it was; no temporary file is left either
way. The sweep must see both outcomes. Runs as root (it mounts the tmpfs);
elsewhere it is skipped (exit status 77), unless CI is true.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import smp  # noqa: E402

PAGE = 4096
OLD = b"old"
SKIPPED = 77


def reference_merge(first_path, second_path):
    first, second = smp.read(first_path), smp.read(second_path)
    merged = dict(first, vertex_count=first["vertex_count"] + second["vertex_count"])
    merged["maps"] = [dict(m, values=m["values"] + n["values"]) for m, n in zip(first["maps"], second["maps"])]
    return smp.encode(merged)


def skip(reason):
    if os.environ.get("CI") == "true":
        sys.exit(f"full_disk_sweep: {reason}, and under CI every test must run")
    print(f"full_disk_sweep: skipped: {reason}")
    sys.exit(SKIPPED)


def run_tool(wine_run, tool, first, second, output):
    result = subprocess.run([wine_run, tool, "merge", first, second, "-f", "-o", output],
                            capture_output=True, text=True, timeout=120)
    return result.returncode == 0, result.stderr


def run_standin(wine_run, standin, plugin, first, second, output):
    result = subprocess.run([wine_run, standin, "--choose", first, "--choose", second, "--choose", output, plugin],
                            capture_output=True, text=True, timeout=120)
    succeeded = "execute  -> true" in result.stdout
    if not succeeded and "execute  -> false" not in result.stdout:
        sys.exit(f"full_disk_sweep: the stand-in did not run the merge:\n{result.stdout}{result.stderr}")
    return succeeded, result.stdout


def main(wine_run, tool, standin, plugin, samples):
    if os.geteuid() != 0:
        skip("not root, so no tmpfs can be mounted")
    first, second = os.path.join(samples, "left.smp"), os.path.join(samples, "right.smp")
    merged = reference_merge(first, second)
    # The old file takes a page; the merged file the rest.
    needed = 1 + (len(merged) + PAGE - 1) // PAGE
    mount_point = tempfile.mkdtemp(prefix="full-disk-", dir=os.getcwd())
    outcomes = set()
    problems = []
    try:
        for pages in range(needed - 3, needed + 2):
            for name, run in (("tool", lambda out: run_tool(wine_run, tool, first, second, out)),
                              ("stand-in", lambda out: run_standin(wine_run, standin, plugin, first, second, out))):
                mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={pages * PAGE}", "tmpfs", mount_point],
                                         capture_output=True, text=True)
                if mounted.returncode != 0:
                    skip(f"mount -t tmpfs failed: {mounted.stderr.strip()}")
                try:
                    output = os.path.join(mount_point, "merged.smp")
                    with open(output, "wb") as f:
                        f.write(OLD)
                    succeeded, said = run(output)
                    with open(output, "rb") as f:
                        left = f.read()
                    entries = sorted(os.listdir(mount_point))
                finally:
                    subprocess.run(["umount", mount_point], check=True)
                outcomes.add(succeeded)
                expected = merged if succeeded else OLD
                print(f"{pages} pages, {name}: {'saved' if succeeded else 'failed'}, {len(left)} bytes left")
                if left != expected:
                    problems.append(f"{pages} pages, {name}: reported {'success' if succeeded else 'failure'} "
                                    f"and left {len(left)} bytes, not {len(expected)}\n{said}")
                if entries != ["merged.smp"]:
                    problems.append(f"{pages} pages, {name}: left {entries}")
    finally:
        os.rmdir(mount_point)
    if outcomes != {True, False}:
        problems.append("the sweep did not reach both a failed and a successful save")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

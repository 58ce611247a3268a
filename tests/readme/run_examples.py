#!/usr/bin/env python3
"""Runs the command examples of the README and the documents as a reader
would, one after the other, from the top of the tree.

    run_examples.py [FILE...]    (default: README.md and docs/*.md of the tree)

An example is a fenced code block whose info string is "sh". Each runs in
bash with -e and -o pipefail, file by file in the order given and in the order
of each file, with no
standard input (so no example may need a terminal), and passes when it exits
with 0. An example that must not run here (it is this run itself, or a
benchmark that takes minutes) has the line

    <!-- not run: REASON -->

just before its opening fence; it is only checked to be valid bash. Any
other block (the tool's synopsis, a Windows console example) is no example.

scripts/test.sh runs this last, on the builds it has made. Wine runs in a
prefix of its own in build/readme, quietly.
"""
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(```+|~~~+)\s*(\S*)")
NOT_RUN = re.compile(r"^<!--\s*not run:\s*(.+?)\s*-->\s*$")
TIMEOUT = 1800


class Example:
    def __init__(self, line, text, skip_reason):
        self.line = line
        self.text = text
        self.skip_reason = skip_reason

    def title(self):
        first = next((l for l in self.text.splitlines() if l.strip()), "")
        return "line %d: %s" % (self.line, first.strip())


def examples(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found = []
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        fence, info = match.groups()
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith(fence[0] * len(fence)):
            body.append(lines[i])
            i += 1
        i += 1
        if info != "sh":
            continue
        before = start - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        marker = NOT_RUN.match(lines[before]) if before >= 0 else None
        found.append(Example(start + 1, "\n".join(body) + "\n",
                             marker.group(1) if marker else None))
    return found


def run(example, folder, environment):
    with tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False) as script:
        script.write(example.text)
    try:
        if example.skip_reason:
            args = ["bash", "-n", script.name]
        else:
            args = ["bash", "-e", "-o", "pipefail", script.name]
        result = subprocess.run(args, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
        return result.returncode, result.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode("utf-8", "replace")
        return -1, output + "\n(ended after %d s)" % TIMEOUT
    finally:
        os.unlink(script.name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, "..", ".."))
    files = [os.path.abspath(name) for name in sys.argv[1:]]
    if not files:
        docs = os.path.join(top, "docs")
        files = [os.path.join(top, "README.md")] + sorted(
            os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    scratch = os.path.join(top, "build", "readme")
    os.makedirs(scratch, exist_ok=True)
    environment = dict(os.environ, WINEPREFIX=os.path.join(scratch, "wineprefix"),
                       WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")

    passed = failed = skipped = 0
    for path in files:
        name = os.path.relpath(path, top)
        found = examples(path)
        for example in found:
            code, output = run(example, top, environment)
            if code != 0:
                failed += 1
                print("FAILED (exit status %d) %s %s\n%s" % (code, name, example.title(), output.rstrip()))
            elif example.skip_reason:
                skipped += 1
                print("not run (%s) %s %s" % (example.skip_reason, name, example.title()))
            else:
                passed += 1
                print("ok      %s %s" % (name, example.title()))
            sys.stdout.flush()
    if passed + failed == 0:
        print("FAILED: no example to run in " + ", ".join(sys.argv[1:] or ["README.md", "docs/"]))
        failed += 1
    print("examples: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

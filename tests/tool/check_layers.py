#!/usr/bin/env python3
"""Checks that the engine and the tool stay below the plug-in frame.

    check_layers.py NM TOOL ENGINE_SOURCE...

- no file in the folders of the engine's sources includes a header of the
  plug-in frame (host/, plugin/) or of the tool (tool/);
- the tool's symbols (nm) hold no entry of the host function table (zt...)
  and no plug-in log: the tool links the engine and the platform layer only.
"""
import os
import re
import subprocess
import sys

FRONT_ENDS = ("host/", "plugin/", "tool/")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    nm, tool, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    problems = []

    folders = sorted({os.path.dirname(source) for source in sources})
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    found = include.match(line)
                    if found and found.group(1).startswith(FRONT_ENDS):
                        problems.append("%s:%d includes %s" % (path, number, found.group(1)))

    result = subprocess.run([nm, "-C", tool], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if result.returncode != 0:
        sys.exit("FAILED: %s %s: %s" % (nm, tool, result.stderr.decode(errors="replace")))
    names = [line.split(" ", 2)[-1] for line in result.stdout.decode(errors="replace").splitlines()]
    # A tool without symbols would pass whatever it links.
    if not any("writeStreamed" in name for name in names):
        problems.append("%s has no symbol writeStreamed: nm shows nothing to check" % tool)
    for name in names:
        if name.startswith("zt") or "pluginLog" in name or "GLZT" in name:
            problems.append("the tool carries the plug-in frame's %s" % name)

    if problems:
        sys.exit("FAILED:\n  " + "\n  ".join(problems))


if __name__ == "__main__":
    main()

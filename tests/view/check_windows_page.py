#!/usr/bin/python3
"""The Windows tool writes the Linux tool's page, byte for byte.

    check_windows_page.py LINUX_TOOL WINDOWS_TOOL

WINDOWS_TOOL is a command that runs tessaweld.exe (under Wine). Both write,
from the same relative names, a page of two files without a mesh, and one of
a merged file on two meshes with chosen maps. Without LINUX_TOOL it exits
with status 77 (skipped), under CI with 1.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_fixtures import smooth_maps, write_smp, write_sphere  # noqa: E402

linux, windows = sys.argv[1:3]
if not os.path.exists(linux):
    print("skipped: the Linux tool %s is not built (the native preset builds it)" % linux)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

folder = tempfile.mkdtemp(prefix="view-windows-")
try:
    left = write_sphere(os.path.join(folder, "lh.surf.gii"), 4, centre=(-60, 0, 0), structure="CortexLeft")
    right = write_sphere(os.path.join(folder, "rh.surf.gii"), 3, centre=(60, 0, 0), structure="CortexRight")
    maps = smooth_maps(np.vstack([left, right]), 3)
    maps[1][::7] = np.nan
    maps[2][::11] = -np.inf
    write_smp(os.path.join(folder, "both.smp"), maps, names=["t map", "Dätä", "phase"])
    write_smp(os.path.join(folder, "other.smp"), [np.arange(100) / 7])
    pages = {
        "files.html": ["both.smp", "other.smp"],
        "meshes.html": ["both.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "--map", "3", "--map", "1"],
    }
    status = 0
    for page, args in pages.items():
        made = []
        for system, tool in (("linux", linux), ("windows", windows)):
            result = subprocess.run([tool, "view", *args, "-o", system + "-" + page], cwd=folder,
                                    capture_output=True, text=True, timeout=300)
            if result.returncode != 0:
                print("FAILED: the %s tool: %s" % (system, result.stderr))
                sys.exit(1)
            with open(os.path.join(folder, system + "-" + page), "rb") as f:
                made.append(f.read())
        if made[0] == made[1]:
            print("the same page from both tools: %s (%d bytes)" % (page, len(made[0])))
        else:
            print("FAILED: the tools' pages %s differ" % page)
            status = 1
    sys.exit(status)
finally:
    shutil.rmtree(folder)

#!/usr/bin/python3
"""Makes the picture of a page that docs/view.md shows (docs/view-page.png):

    docs_picture.py TOOL CHROMIUM OUT.png

a merged file of two hemispheres, each an icosphere of 10,242 vertices
written by nibabel, with three maps, on both meshes, as headless Chromium
shows the page's top.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from view_fixtures import Page, smooth_maps, write_smp, write_sphere  # noqa: E402

tool, chromium, out = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
folder = tempfile.mkdtemp(prefix="view-picture-")
try:
    left = write_sphere(os.path.join(folder, "lh.surf.gii"), 5, centre=(-60, 0, 0), structure="CortexLeft")
    right = write_sphere(os.path.join(folder, "rh.surf.gii"), 5, centre=(60, 0, 0), structure="CortexRight")
    maps = smooth_maps(np.vstack([left, right]), 3)
    maps[2][::5] = np.nan
    write_smp(os.path.join(folder, "both.smp"), maps, names=["LH+RH: t map", "LH+RH: distance", "LH+RH: gradient"])
    subprocess.run([tool, "view", "both.smp", "--mesh", "lh.surf.gii", "--mesh", "rh.surf.gii", "-o", "both.html"],
                   cwd=folder, check=True, capture_output=True)
    page = Page(chromium, folder, width=1100, height=900)
    problems, title = page.open(os.path.join(folder, "both.html"))
    if problems or not title.startswith("ready:"):
        sys.exit("the page failed: %s %s" % (problems, title))
    from PIL import Image
    pixels = page.screenshot(os.path.join(folder, "whole.png"))
    page.close()
    Image.fromarray(pixels[:1000]).save(out, optimize=True)
    print(out)
finally:
    shutil.rmtree(folder)

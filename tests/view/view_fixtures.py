"""What the view's tests make for themselves: SMP files laid out by
scripts/smp.py, spheres written as GIFTI surfaces by nibabel, and pages opened
in headless Chromium with the DevTools protocol of the help page's test."""
import os
import sys

import nibabel as nib
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "release"))
import smp  # noqa: E402

# Vertex counts of icospheres: 10 * 4**level + 2.
ICOSPHERE = {level: 10 * 4 ** level + 2 for level in range(9)}


def icosphere(level, centre=(0.0, 0.0, 0.0), radius=50.0):
    """The points (n x 3, float32) and triangles (m x 3, int32) of an
    icosahedron whose triangles are cut in four level times, on a sphere."""
    t = (1 + 5 ** 0.5) / 2
    points = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
              (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    points = [np.array(p, float) for p in points]
    for _ in range(level):
        middles = {}

        def middle(a, b):
            key = (a, b) if a < b else (b, a)
            if key not in middles:
                middles[key] = len(points)
                points.append((points[a] + points[b]) / 2)
            return middles[key]
        cut = []
        for a, b, c in faces:
            ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
            cut += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = cut
    xyz = np.array(points)
    xyz = xyz / np.linalg.norm(xyz, axis=1)[:, None] * radius + np.asarray(centre)
    return xyz.astype(np.float32), np.array(faces, dtype=np.int32)


def write_sphere(path, level, centre=(0.0, 0.0, 0.0), structure=None, encoding="GIFTI_ENCODING_B64GZ"):
    """A GIFTI surface of an icosphere, written by nibabel; its points."""
    points, triangles = icosphere(level, centre)
    meta = {"AnatomicalStructurePrimary": structure} if structure else {}
    image = nib.gifti.GiftiImage(meta=nib.gifti.GiftiMetaData(meta), darrays=[
        nib.gifti.GiftiDataArray(points, intent="NIFTI_INTENT_POINTSET", datatype="NIFTI_TYPE_FLOAT32",
                                 encoding=encoding),
        nib.gifti.GiftiDataArray(triangles, intent="NIFTI_INTENT_TRIANGLE", datatype="NIFTI_TYPE_INT32",
                                 encoding=encoding)])
    nib.save(image, path)
    return points


def write_smp(path, maps, names=None, surface="lh.srf"):
    """An SMP file (version 5) of float32 arrays of one length, one map each."""
    maps = [np.asarray(m, dtype="<f4") for m in maps]
    described = {"version": 5, "vertex_count": len(maps[0]), "surface": surface, "maps": [
        {"type": 1, "text2": (names[i] if names else "map %d" % (i + 1)), "values": m.tobytes()}
        for i, m in enumerate(maps)]}
    with open(path, "wb") as f:
        f.write(smp.encode(described))
    return path


def smooth_maps(points, count=2):
    """Maps that vary smoothly over the points: a surface drawn with them
    takes many colours."""
    x, y, z = (points[:, i].astype(np.float64) for i in range(3))
    shapes = [np.sin(x / 17) * np.cos(y / 23) + z / 60, np.hypot(x, y) / 10 - 2, x / 10, np.cos(z / 9)]
    return [shapes[i % len(shapes)] * (i + 1) for i in range(count)]


# WebGL2 in software, as a machine without a graphics card has it; requests
# that would leave the machine go to a port where nothing listens.
WEBGL_FLAGS = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
               "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>"]


class Page:
    """A browser with one tab, which opens pages from disk."""

    def __init__(self, chromium, folder, width=1280, height=1100):
        from check_help_page import Browser
        self.log = open(os.path.join(folder, "chromium.log"), "wb")
        self.browser = Browser(chromium, os.path.join(folder, "profile"), self.log, WEBGL_FLAGS)
        target = self.browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.browser.call(domain + ".enable", {}, self.session)
        self.browser.call("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, self.session)

    def evaluate(self, expression, wait=False):
        """The value of the expression in the page; with wait, of the promise it gives."""
        result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                        "awaitPromise": wait}, self.session)
        if "exceptionDetails" in result:
            raise RuntimeError("cannot evaluate %s: %s" % (expression[:200], result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, path, timeout=60):
        """Opens the page and waits until its title says it is ready or
        failed; the problems of the load (console errors, failed requests,
        requests beyond the file system) and the title."""
        import time
        from check_help_page import load_problems
        self.browser.events = []
        self.browser.call("Page.navigate", {"url": "file://" + os.path.abspath(path)}, self.session)
        self.browser.wait_for("Page.loadEventFired")
        deadline = time.monotonic() + timeout
        title = ""
        while time.monotonic() < deadline:
            title = self.evaluate("document.title")
            if title.startswith(("ready:", "error:")):
                break
            time.sleep(0.1)
        return load_problems(self.browser.events), title

    def screenshot(self, path):
        """The whole page as a PNG file; its pixels as an array (rows, columns, RGB)."""
        import base64
        import io
        from PIL import Image
        height = self.evaluate("document.documentElement.scrollHeight")
        width = self.evaluate("document.documentElement.scrollWidth")
        shot = self.browser.call("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}}, self.session)
        data = base64.b64decode(shot["data"])
        with open(path, "wb") as f:
            f.write(data)
        return np.asarray(Image.open(io.BytesIO(data)).convert("RGB"))

    def box(self, selector):
        """Where the element is on the page: (left, top, width, height)."""
        return self.evaluate("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                             " return [r.left + scrollX, r.top + scrollY, r.width, r.height].map(Math.round); })()"
                             % selector)

    def close(self):
        self.browser.close()
        self.log.close()

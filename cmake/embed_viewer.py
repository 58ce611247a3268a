#!/usr/bin/env python3
"""Writes the C++ source that holds what the view's pages embed:

    embed_viewer.py OUT.cpp PAGE.html NPM-FOLDER NIIVUE-LICENSE.txt

the page's template, niivue's browser bundle (dist/niivue.umd.js of the npm
folder that scripts/viewer-bundle.sh installed) and the licenses: niivue's,
and those of the packages its bundle was built from, as its metafile names
them. Each is an array of string literals of a few KiB (what every
compiler takes), with their count.
"""
import json
import os
import re
import sys

out, page, npm, niivue_license = sys.argv[1:5]
modules = os.path.join(npm, "node_modules")
niivue = os.path.join(modules, "@niivue", "niivue")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def literal(piece):
    text = []
    for byte in piece:
        c = chr(byte)
        if 32 <= byte < 127 and c not in '"\\?':
            text.append(c)
        else:
            text.append("\\%03o" % byte)
    return '"' + "".join(text) + '"'


def embedded(name, data):
    pieces = [data[i:i + 4096] for i in range(0, len(data), 4096)] or [b""]
    lines = ["const char* const %sPieces[] = {" % name]
    lines += ["    " + literal(piece) + "," for piece in pieces]
    lines.append("};")
    lines.append("const EmbeddedText %s = {%sPieces, %d, %d};" % (name, name, len(pieces), len(data)))
    return "\n".join(lines)


metafile = json.loads(read(os.path.join(niivue, "dist", "metafile-esm.json")))
bundled = sorted({m.group(1) for key in metafile["inputs"]
                  for m in [re.search(r"node_modules/((?:@[^/]+/)?[^/]+)/", key)] if m})
licenses = [read(niivue_license).decode().rstrip("\n")]
for package in bundled:
    folder = os.path.join(modules, *package.split("/"))
    about = json.loads(read(os.path.join(folder, "package.json")))
    named = sorted(f for f in os.listdir(folder) if re.match(r"licen[cs]e", f, re.I))
    text = read(os.path.join(folder, named[0])).decode().strip() if named else ""
    licenses.append("%s %s, bundled in niivue's browser bundle, %s license\n\n%s" % (
        package, about["version"], about.get("license", "unknown"), text))
version = json.loads(read(os.path.join(niivue, "package.json")))["version"]

source = "\n\n".join([
    "// Made by cmake/embed_viewer.py at build time; not to be edited.",
    '#include "view/view_assets.h"',
    embedded("pageTemplate", read(page)),
    embedded("viewerBundle", read(os.path.join(niivue, "dist", "niivue.umd.js"))),
    embedded("viewerLicenses", "\n\n\n".join(licenses).encode() + b"\n"),
    'const char viewerVersion[] = %s;' % literal(version.encode()),
]) + "\n"
with open(out + ".tmp", "w") as f:
    f.write(source)
os.replace(out + ".tmp", out)

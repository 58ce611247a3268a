#!/usr/bin/env python3
"""Checks what cmake --install puts below a prefix.

    check_install.py BUILD_DIR PREFIX SOURCE_DIR windows|linux

The usual layout: the tool in bin/, its manual page in share/man/man1 (also
on Windows, for a system that has man), the documents (README.txt, README.md and every docs/*.md of the tree) in
share/doc/tessaweld; on Windows the plug-in with its help page beside it in
lib/tessaweld. Nothing else, and nothing at the prefix's top.
"""
import os
import shutil
import subprocess
import sys


def main():
    build, prefix, source, system = sys.argv[1:]
    shutil.rmtree(prefix, ignore_errors=True)
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit("FAILED: cmake --install ended with %d:\n%s" % (result.returncode, result.stdout.decode()))
    found = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                   for folder, _, names in os.walk(prefix) for name in names)
    doc = "share/doc/tessaweld/"
    expected = [doc + "README.txt", doc + "README.md", "share/man/man1/tessaweld.1"]
    expected += [doc + "docs/" + name for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md")]
    if system == "windows":
        expected += ["bin/tessaweld.exe", "lib/tessaweld/tessaweld.dll"]
        expected += ["lib/tessaweld/HelpFolder/" + name for name in os.listdir(os.path.join(source, "HelpFolder"))]
    else:
        expected += ["bin/tessaweld"]
    if found != sorted(expected):
        sys.exit("FAILED: cmake --install put below the prefix\n  %s\nrather than\n  %s"
                 % ("\n  ".join(found), "\n  ".join(sorted(expected))))
    print("cmake --install: %d files, in bin/ and share/%s" % (len(found), " and lib/tessaweld" * (system == "windows")))


if __name__ == "__main__":
    main()

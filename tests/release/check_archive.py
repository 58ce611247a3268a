#!/usr/bin/env python3
"""Unpacks a release archive and checks it as a user would get it.

    check_archive.py windows ZIP UNPACK_DIR VERSION HELP_DIR WINE_RUN STANDIN SOURCE_DIR
    check_archive.py linux TGZ UNPACK_DIR VERSION [sanitized]

Both: README.txt names the files the archive holds and no other, has no
placeholder of its template (@NAME@) left, and names every command that
the unpacked tool's --help lists ("tessaweld COMMAND").

windows: the ZIP holds exactly tessaweld.dll, tessaweld.exe, README.txt,
SHA256SUMS and the files of HELP_DIR under HelpFolder/, all at its top;
SHA256SUMS gives the right checksum of every other file; the unpacked
tessaweld.exe tells VERSION under Wine, and the host stand-in (STANDIN, under
Wine) runs the unpacked DLL through init, one merge of the bundled samples and
deletion. The merged file is checked with the Python SMP reader of
SOURCE_DIR/scripts, apart from the C++ code. The unpacked tool exports the
samples to GIFTI (one DataArray per map, as Python's XML parser reads it) and
to CIFTI-2, and imports both back to the samples' bytes.

linux: the TGZ holds the tool, its manual page in man/man1 and README.txt in
one folder named after the archive; the unpacked tool needs no interpreter
and no shared library (readelf), asks for a kernel no newer than 3.2, and
tells VERSION and its help with an empty environment; man -l shows the page.
A sanitized build's tool cannot be linked statically, and is not checked so.
"""
import hashlib
import re
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from xml.etree import ElementTree

from tool_commands import tool_commands


def fail(text):
    sys.exit("FAILED: " + text)


def expect_equal(what, got, expected):
    if got != expected:
        fail("%s:\n  got      %r\n  expected %r" % (what, got, expected))


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def run(args):
    result = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=300)
    return result.returncode, result.stdout.decode("latin-1").replace("\r\n", "\n")


def check_version(tool, version, runner=()):
    code, output = run(list(runner) + [tool, "--version"])
    expect_equal("exit status of %s --version" % tool, code, 0)
    expect_equal("what %s --version prints" % tool, output, "tessaweld %s\n" % version)


def check_checksums(folder, files):
    """SHA256SUMS, in the format of sha256sum, covers every other file."""
    sums = {}
    with open(os.path.join(folder, "SHA256SUMS"), encoding="ascii") as f:
        for line in f.read().splitlines():
            digest, separator, name = line.partition("  ")
            if not separator or len(digest) != 64:
                fail("SHA256SUMS: not a checksum line: %r" % line)
            sums[name] = digest
    expect_equal("files in SHA256SUMS", sorted(sums), sorted(set(files) - {"SHA256SUMS"}))
    for name, digest in sums.items():
        with open(os.path.join(folder, name), "rb") as f:
            expect_equal("SHA-256 of " + name, hashlib.sha256(f.read()).hexdigest(), digest)


# The files a README.txt may name only where its archive holds them.
NAMED_FILES = ["tessaweld.dll", "tessaweld.exe", "SHA256SUMS", "HelpFolder", "man/man1/tessaweld.1"]


def check_readme(path, files, commands):
    """README.txt tells of what its archive holds, and of nothing else, is
    filled in wholly and names every command of the tool."""
    with open(path, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    left = re.findall(r"@[A-Za-z_][A-Za-z0-9_]*@", text)
    if left:
        fail("README.txt holds placeholders that were not filled in: %s" % ", ".join(left))
    for command in commands:
        if "tessaweld %s " % command not in text + " ":
            fail("README.txt does not name the command %s, which the tool's --help lists" % command)
    held = {name.split("/")[0] if name.startswith("HelpFolder/") else name for name in files}
    for name in NAMED_FILES:
        named = name in text
        if named != (name in held):
            fail("README.txt %s %s, which the archive %s" % ("names" if named else "does not name", name,
                                                            "does not hold" if named else "holds"))


def check_windows(archive, folder, version, help_dir, wine_run, standin, source_dir):
    with zipfile.ZipFile(archive) as zip_file:
        names = zip_file.namelist()
        fresh(folder)
        zip_file.extractall(folder)
    files = sorted(name for name in names if not name.endswith("/"))
    help_files = sorted("HelpFolder/" + name for name in os.listdir(help_dir))
    expect_equal("files in " + archive, files,
                 sorted(["README.txt", "SHA256SUMS", "tessaweld.dll", "tessaweld.exe"] + help_files))
    for name in names:
        if name.endswith("/"):
            expect_equal("folder in " + archive, name, "HelpFolder/")
    for name in help_files:
        with open(os.path.join(folder, name), "rb") as packed, \
                open(os.path.join(help_dir, os.path.basename(name)), "rb") as source:
            if packed.read() != source.read():
                fail(name + " differs from the help page in the tree")
    check_checksums(folder, files)
    tool = os.path.join(folder, "tessaweld.exe")
    check_readme(os.path.join(folder, "README.txt"), files, tool_commands(tool, [wine_run]))
    check_version(tool, version, [wine_run])

    sys.path.insert(0, os.path.join(source_dir, "scripts"))
    import smp
    first = os.path.join(source_dir, "samples", "left.smp")
    second = os.path.join(source_dir, "samples", "right.smp")
    with tempfile.TemporaryDirectory() as work:
        merged = os.path.join(work, "merged.smp")
        transcript = os.path.join(work, "transcript.txt")
        code, output = run([wine_run, standin, "--choose", first, "--choose", second,
                            "--choose", merged, "--transcript", transcript,
                            os.path.join(folder, "tessaweld.dll")])
        expect_equal("exit status of the host stand-in\n" + output, code, 0)
        with open(transcript, encoding="latin-1") as f:
            ends = [line.split("\t")[1:] for line in f.read().splitlines() if line.startswith("end\t")]
        expect_equal("the lifecycle steps and their results", ends,
                     [["load", "ok"], ["createPlugin", "ok"], ["initPlugin", "true"],
                      ["execute", "true"], ["delete"], ["unload"]])
        with open(merged, "rb") as f:
            if f.read() != smp.merged(first, second):
                fail("the merged file is not the two samples merged")
        check_conversions(os.path.join(folder, "tessaweld.exe"), wine_run, first, second, work, smp)


def check_conversions(tool, wine_run, first, second, work, smp):
    """The tool's export and import, both ways, of the two samples."""
    def converted(*args):
        code, output = run([wine_run, tool] + list(args))
        expect_equal("exit status of tessaweld.exe %s\n%s" % (" ".join(args), output), code, 0)

    def same(path, original):
        with open(path, "rb") as f, open(original, "rb") as g:
            if f.read() != g.read():
                fail("%s, imported from its export, differs from %s" % (path, original))

    gifti, back = os.path.join(work, "left.func.gii"), os.path.join(work, "back.smp")
    converted("export", first, "-o", gifti)
    arrays = ElementTree.parse(gifti).getroot().findall("DataArray")
    expect_equal("DataArrays in " + gifti, len(arrays), len(smp.read(first)["maps"]))
    converted("import", gifti, "-o", back)
    same(back, first)
    cifti, right = os.path.join(work, "both.dscalar.nii"), os.path.join(work, "right.smp")
    converted("export", first, second, "-o", cifti)
    converted("import", cifti, "-o", back, "-o", right, "-f")
    same(back, first)
    same(right, second)


def check_linux(archive, folder, version, build="release"):
    top = os.path.basename(archive)[:-len(".tar.gz")]
    with tarfile.open(archive) as tar:
        files = sorted(m.name for m in tar.getmembers() if not m.isdir())
        expect_equal("files in " + archive, files,
                     [top + "/README.txt", top + "/man/man1/tessaweld.1", top + "/tessaweld"])
        fresh(folder)
        # The names were checked above; Pythons that have it check them again.
        safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        tar.extractall(folder, **safe)
    tool = os.path.join(folder, top, "tessaweld")
    check_readme(os.path.join(folder, top, "README.txt"), [name[len(top) + 1:] for name in files],
                 tool_commands(tool))
    check_version(tool, version)
    if build != "sanitized":
        check_portable(tool)
    code, shown = run(["man", "-l", os.path.join(folder, top, "man", "man1", "tessaweld.1")])
    expect_equal("exit status of man -l on the manual page", code, 0)
    if "tessaweld merge" not in shown:
        fail("man -l does not show the manual page:\n" + shown)


# The oldest kernel the tool may ask for.
KERNEL_BOUND = (3, 2, 0)


def check_portable(tool):
    """The tool runs on any x86-64 Linux of a kernel from KERNEL_BOUND on,
    whatever its C and C++ libraries: linked wholly statically."""
    code, headers = run(["readelf", "--program-headers", "--wide", tool])
    expect_equal("exit status of readelf --program-headers", code, 0)
    if "INTERP" in headers:
        fail("the tool asks for a program interpreter:\n" + headers)
    code, dynamic = run(["readelf", "--dynamic", "--wide", tool])
    if "NEEDED" in dynamic:
        fail("the tool needs shared libraries:\n" + dynamic)
    code, notes = run(["readelf", "--notes", "--wide", tool])
    kernel = None
    for line in notes.splitlines():
        if "ABI:" in line and "OS: Linux" in line:
            kernel = tuple(int(part) for part in line.split("ABI:")[1].strip().split("."))
    if kernel is None or kernel > KERNEL_BOUND:
        fail("the tool asks for Linux %s, more than %s:\n%s" % (kernel, KERNEL_BOUND, notes))
    for args in ([tool, "--version"], [tool, "--help"]):
        result = subprocess.run(args, env={}, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        expect_equal("exit status of %s with an empty environment (%r)" % (" ".join(args), result.stderr),
                     result.returncode, 0)


def main():
    if len(sys.argv) == 9 and sys.argv[1] == "windows":
        check_windows(*sys.argv[2:])
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "linux":
        check_linux(*sys.argv[2:])
    else:
        sys.exit(__doc__)
    print("%s: contents, checksums and programs as expected" % sys.argv[2])


if __name__ == "__main__":
    main()

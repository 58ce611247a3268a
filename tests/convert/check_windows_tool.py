#!/usr/bin/python3
"""The Windows tool converts as the Linux tool does, byte for byte.

    check_windows_tool.py LINUX_TOOL WINDOWS_TOOL

WINDOWS_TOOL is a command that runs tessaweld.exe (under Wine). Its exports
of a few shapes, in every GIFTI encoding and as CIFTI-2, must be the Linux
tool's bytes, and its imports of them the same SMP bytes. A GIFTI file whose
external data hold CR LF and 0x1A bytes (which a file read in text mode
would change or end at) imports to exactly those values, and files in a
folder and of names past ASCII ("Lab Dätä/ñame.func.gii") convert both ways.
The SMP fixtures are laid out by scripts/smp.py, the GIFTI document with
external data here, byte by byte. Without LINUX_TOOL it exits with status 77
(skipped), under CI with 1.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_conversions import finite, smp_file, write_smp  # noqa: E402
from check_foreign_gifti import array, document  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import smp  # noqa: E402

TOOLS = {}


def run(system, *args):
    return subprocess.run([TOOLS[system], *[str(a) for a in args]], capture_output=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SameBytes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="windows-tool-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def ok(self, system, *args):
        result = run(system, *args)
        self.assertEqual(result.returncode, 0, f"{system}: {result.stderr.decode(errors='replace')}")
        return result

    def both(self, *args, outputs):
        """Runs args with each tool, every output under a folder of the
        tool's system ({} in args); the outputs' bytes, the same from both."""
        made = {}
        for system in TOOLS:
            os.makedirs(self.path(system), exist_ok=True)
            self.ok(system, *[str(a).replace("{}", self.path(system)) for a in args])
            made[system] = [read(os.path.join(self.path(system), name)) for name in outputs]
        self.assertEqual(made["windows"], made["linux"])
        return made["linux"]

    SHAPES = [
        ("one map of one vertex", dict(vertices=1, types=(1,))),
        ("3001 vertices, five map types", dict(vertices=3001, types=(1, 2, 3, 4, 5), seed=7)),
        ("version 3, texts past ASCII and to escape", dict(version=3, types=(1, 3), text="\xe9<&\"\r\n\x1a'")),
        ("no maps", dict(vertices=12, types=())),
    ]

    def test_exports_and_their_imports(self):
        for label, options in self.SHAPES:
            for encoding in ("gzip", "base64", "ascii"):
                with self.subTest(case=label, encoding=encoding):
                    fields = dict(options, values=finite) if encoding == "ascii" else options
                    name = write_smp(self.path("in.smp"), smp_file(**fields))
                    self.both("export", name, "-o", "{}/out.func.gii", "-f", "--encoding", encoding,
                              "--structure", "CortexLeft", outputs=["out.func.gii"])
                    back = self.both("import", self.path("linux", "out.func.gii"), "-o", "{}/back.smp", "-f",
                                     outputs=["back.smp"])
                    self.assertEqual(back[0], read(name))

    def test_cifti_of_two_files_and_of_a_cut(self):
        left = write_smp(self.path("l.smp"), smp_file(vertices=700, types=(1, 3), seed=2))
        right = write_smp(self.path("r.smp"), smp_file(vertices=900, types=(1, 3), seed=4, surface="rh.pial.srf"))
        self.both("export", left, right, "-o", "{}/both.dscalar.nii", "-f", outputs=["both.dscalar.nii"])
        parts = self.both("import", self.path("linux", "both.dscalar.nii"), "-o", "{}/l.smp", "-o", "{}/r.smp",
                          "-f", outputs=["l.smp", "r.smp"])
        self.assertEqual(parts, [read(left), read(right)])
        merged = self.path("m.smp")
        self.ok("linux", "merge", left, right, "-o", merged)
        self.both("export", merged, "--at", 700, "--structure", "CortexLeft", "--structure", "CortexRight",
                  "-o", "{}/cut.dscalar.nii", "-f", outputs=["cut.dscalar.nii"])
        whole = self.both("import", self.path("linux", "cut.dscalar.nii"), "-o", "{}/whole.smp", "-f",
                          outputs=["whole.smp"])
        self.assertEqual(whole[0], read(merged))

    def test_external_data_with_line_ends_and_end_of_file_bytes(self):
        # Every value's bytes hold CR LF, LF, CR or 0x1A (Ctrl-Z), which a
        # text-mode read turns into LF or ends the file at.
        words = [0x0A0D0A0D, 0x1A1A0D0A, 0x3F800D1A, 0x0D0A1A00, 0x1A0A0D3F, 0x000A1A0D]
        raw = struct.pack("<6I", *words)
        self.assertEqual(len(raw), 24)
        for system in TOOLS:
            with self.subTest(tool=system):
                folder = self.path(system)
                os.makedirs(folder)
                with open(os.path.join(folder, "data.bin"), "wb") as f:
                    f.write(b"\r\n\x1a\x1a" + raw + b"\x1a")
                made = os.path.join(folder, "external.func.gii")
                with open(made, "wb") as f:
                    f.write(document(array("", encoding="ExternalFileBinary", dims={"Dim0": "6"},
                                           extra='ExternalFileName="data.bin" ExternalFileOffset="4"')))
                out = os.path.join(folder, "out.smp")
                self.ok(system, "import", made, "-o", out)
                self.assertEqual(smp.read(out)["maps"][0]["values"], raw)

    def test_names_past_ascii(self):
        name = write_smp(self.path("in.smp"), smp_file(vertices=50, types=(1, 3)))
        folder = self.path("Lab Dätä")
        os.makedirs(folder)
        gifti, back = os.path.join(folder, "ñame.func.gii"), os.path.join(folder, "ñame zurück.smp")
        cifti, part = os.path.join(folder, "ñame.dscalar.nii"), os.path.join(folder, "ñame links.smp")
        self.ok("windows", "export", name, "-o", gifti, "--structure", "CortexLeft")
        self.ok("windows", "import", gifti, "-o", back)
        self.assertEqual(read(back), read(name))
        self.ok("windows", "export", name, name, "-o", cifti, "--structure", "CortexLeft",
                "--structure", "CortexRight")
        self.ok("windows", "import", cifti, "-o", part, "-o", back, "-f")
        self.assertEqual((read(part), read(back)), (read(name), read(name)))
        # External data by a name past ASCII, beside its GIFTI file.
        values = struct.pack("<3f", 1.5, -2.0, 0.25)
        with open(os.path.join(folder, "dätä.bin"), "wb") as f:
            f.write(values)
        made = os.path.join(folder, "äußere.func.gii")
        with open(made, "wb") as f:
            f.write(document(array("", encoding="ExternalFileBinary", dims={"Dim0": "3"},
                                   extra='ExternalFileName="dätä.bin"')))
        self.ok("windows", "import", made, "-o", back, "-f")
        self.assertEqual(smp.read(back)["maps"][0]["values"], values)
        self.assertEqual(sorted(os.listdir(folder)), sorted(
            ["ñame.func.gii", "ñame zurück.smp", "ñame.dscalar.nii", "ñame links.smp", "dätä.bin",
             "äußere.func.gii"]))


if __name__ == "__main__":
    TOOLS["linux"] = os.path.abspath(sys.argv.pop(1))
    if not os.path.exists(TOOLS["linux"]):
        print(f"no Linux tool at {TOOLS['linux']}: build the native preset first")
        # Skipped (ctest's SKIP_RETURN_CODE), but never under CI.
        sys.exit(1 if os.environ.get("CI") == "true" else 77)
    TOOLS["windows"] = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)

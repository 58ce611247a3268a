"""Builds the compiled part of the tessaweld package with CMake, from the
whole source tree above this folder: the target tessaweld_python links the
engine statically, so the module needs nothing of the build at run time.

TESSAWELD_BUILD_FOLDER names the CMake build folder (default: a folder in
setuptools' build_temp); scripts/release.sh sets it."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def version():
    """The project's version, as CMake has it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(Tessaweld VERSION (\S+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        folder = os.environ.get("TESSAWELD_BUILD_FOLDER") or os.path.join(os.path.abspath(self.build_temp), "cmake")
        subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release", "-DTESSAWELD_TESTS=OFF",
                        "-DTESSAWELD_PYTHON_MODULE=ON", "-DTESSAWELD_PYTHON_EXECUTABLE=" + sys.executable],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", folder, "--target", "tessaweld_python", "-j",
                        os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))], check=True)
        built = os.path.join(folder, "python", "tessaweld", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)
        os.chmod(target, 0o755)


# setuptools' build and egg-info folders go to a folder of their own outside
# the source tree, which an install from it leaves as it was; the folder
# goes when the build step ends, its results copied out by then.
OUTSIDE = tempfile.mkdtemp(prefix="tessaweld-build-")
atexit.register(shutil.rmtree, OUTSIDE, ignore_errors=True)

setup(version=version(), ext_modules=[Extension("tessaweld._tessaweld", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join(OUTSIDE, "build")}, "egg_info": {"egg_base": OUTSIDE}})

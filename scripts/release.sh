#!/usr/bin/env bash
# Makes both release archives and the Python wheel, without the tests, each
# in a build folder of its own below BUILD-ROOT (default build/release):
#   BUILD-ROOT/native/tessaweld-VERSION-linux-x86_64.tar.gz
#   BUILD-ROOT/windows/tessaweld-VERSION-win64.zip
#   BUILD-ROOT/native/tessaweld-VERSION-cpXY-cpXY-linux_x86_64.whl
# The Linux archive comes first; the Windows one needs the MinGW-w64 compiler
# of cmake/mingw-w64.cmake, and without it is skipped, as the script says;
# its configure cross-builds expat once into build/deps of the tree
# (scripts/mingw-expat.sh), where later runs find it.
# The wheel is for the system's Python, /usr/bin/python3, built by Debian's
# setuptools.
# The same commit gives the same archives, byte for byte, from any clone
# path; their time is SOURCE_DATE_EPOCH when it is set, else the commit's.
#
#   scripts/release.sh [BUILD-ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
# The view's pages embed niivue, which the configure installs with npm.
source scripts/packages.sh
require_commands "${view_commands[@]}"
root=${1:-build/release}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
mingw=$(sed -n 's/^set(CMAKE_CXX_COMPILER \(.*\))$/\1/p' cmake/mingw-w64.cmake)
for preset in native windows; do
  echo "== $preset"
  if [ "$preset" = windows ] && ! command -v "$mingw" >/dev/null; then
    echo "skipped: the Windows archive needs the MinGW-w64 compiler $mingw, which is not on the PATH"
    echo "(Debian package g++-mingw-w64-x86-64-posix)"
    continue
  fi
  cmake --preset "$preset" -B "$root/$preset" -DTESSAWELD_TESTS=OFF >/dev/null
  cmake --build "$root/$preset" -j "$jobs" --target package | grep '^Release archive: '
done
echo "== python"
# Every file of the wheel's build below BUILD-ROOT, none in the sources.
python_root=$(realpath -m "$root/python")
rm -rf "$python_root"
mkdir -p "$python_root" "$root/native"
(
  cd python
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)} TESSAWELD_BUILD_FOLDER=$python_root/cmake \
    /usr/bin/python3 setup.py -q egg_info --egg-base "$python_root" build --build-base "$python_root/build" \
    bdist_wheel --bdist-dir "$python_root/wheel" --dist-dir "$python_root/dist" >"$python_root/build.log" 2>&1 ||
    { cat "$python_root/build.log"; exit 1; }
)
rm -f "$root"/native/tessaweld-*.whl
for wheel in "$python_root"/dist/*.whl; do
  mv "$wheel" "$root/native/"
  echo "Release archive: $root/native/$(basename "$wheel")"
done

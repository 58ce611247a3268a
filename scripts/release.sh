#!/usr/bin/env bash
# Makes both release archives, without the tests, each in a build folder of
# its own below BUILD-ROOT (default build/release):
#   BUILD-ROOT/native/tessaweld-VERSION-linux-x86_64.tar.gz
#   BUILD-ROOT/windows/tessaweld-VERSION-win64.zip
# The Linux archive comes first; the Windows one needs the MinGW-w64 compiler
# of cmake/mingw-w64.cmake, and without it is skipped, as the script says.
# The same commit gives the same archives, byte for byte, from any clone
# path; their time is SOURCE_DATE_EPOCH when it is set, else the commit's.
#
#   scripts/release.sh [BUILD-ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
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

#!/usr/bin/env bash
# Makes both release archives, without the tests, each in a build folder of
# its own below BUILD-ROOT (default build/release):
#   BUILD-ROOT/windows/tessaweld-VERSION-win64.zip
#   BUILD-ROOT/native/tessaweld-VERSION-linux-x86_64.tar.gz
# The same commit gives the same archives, byte for byte; their time is
# SOURCE_DATE_EPOCH when it is set, else the commit's.
#
#   scripts/release.sh [BUILD-ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build/release}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for preset in windows native; do
  echo "== $preset"
  cmake --preset "$preset" -B "$root/$preset" -DTESSAWELD_TESTS=OFF >/dev/null
  cmake --build "$root/$preset" -j "$jobs" --target package | grep '^Release archive: '
done

#!/usr/bin/env bash
# Merges the bundled sample files samples/left.smp and samples/right.smp
# through the host stand-in, which loads the real plug-in library as the host
# does, then prints a summary of the merged file.
#
#   scripts/demo.sh [BUILD-DIR [CMAKE-OPTION...]]
#
# It builds only the plug-in library and the stand-in, without the tests, in a
# build folder of its own (build/demo), where the merged file goes too; the
# CMake options are added to its configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${demo_packages[@]}"

build=${1:-build/demo}
shift || true
echo "== building the plug-in and the host stand-in in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAWELD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tessaweld host_standin >/dev/null

merged=$build/merged.smp
rm -f "$merged"
echo "== the host stand-in runs the plug-in"
"$build/hoststandin/GyroLumenZT.exe" \
  --choose samples/left.smp --choose samples/right.smp --choose "$merged" \
  "$build/libtessaweld.so"
echo
echo "== the inputs and the merged file"
python3 scripts/smp.py summary samples/left.smp
python3 scripts/smp.py summary samples/right.smp
python3 scripts/smp.py summary "$merged"

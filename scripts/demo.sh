#!/usr/bin/env bash
# Merges the bundled sample files samples/left.smp and samples/right.smp
# through the host stand-in, which loads the real plug-in library as the host
# does, prints a summary of the merged file, and then merges and splits the
# samples with the command-line tool.
#
#   scripts/demo.sh [BUILD-DIR [CMAKE-OPTION...]]
#
# It needs only the commands cmake, make, g++ and python3, from wherever they
# came; run as root where apt-get is, it installs those missing, and
# otherwise says what to install. It builds the plug-in library, the stand-in
# and the tool, without the tests, in a build folder of its own (build/demo),
# where the merged files go too; the CMake options are added to its
# configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
require_commands "${demo_commands[@]}"

build=${1:-build/demo}
shift || true
echo "== building the plug-in, the host stand-in and the tool in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAWELD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target tessaweld host_standin tessaweld_tool >/dev/null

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

echo
echo "== the tool merges the samples and splits the result back into them"
tool=$build/tool/tessaweld
"$tool" merge -f samples/left.smp samples/right.smp -o "$build/merged-by-tool.smp"
"$tool" split -f "$build/merged-by-tool.smp" -o "$build/left-again.smp" -o "$build/right-again.smp" \
  --like samples/left.smp samples/right.smp
cmp "$build/left-again.smp" samples/left.smp && cmp "$build/right-again.smp" samples/right.smp
echo "the parts are the samples again, byte for byte; the tool is $tool"

#!/usr/bin/env bash
# Merges the bundled sample files samples/left.smp and samples/right.smp
# through the host stand-in, which loads the real plug-in library as the host
# does, then prints a summary of the merged file.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x build/native/hoststandin/GyroLumenZT.exe ] || [ ! -f build/native/libtessaweld.so ]; then
  echo "== building (native)"
  cmake --preset native >/dev/null
fi
cmake --build --preset native -j "$(nproc)" --target tessaweld host_standin >/dev/null

out=build/demo
mkdir -p "$out"
rm -f "$out/merged.smp"
echo "== the host stand-in runs the plug-in"
build/native/hoststandin/GyroLumenZT.exe \
  --choose samples/left.smp --choose samples/right.smp --choose "$out/merged.smp" \
  build/native/libtessaweld.so
echo
echo "== the inputs and the merged file"
python3 scripts/smp.py summary samples/left.smp
python3 scripts/smp.py summary samples/right.smp
python3 scripts/smp.py summary "$out/merged.smp"

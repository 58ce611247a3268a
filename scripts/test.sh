#!/usr/bin/env bash
# Builds Tessaweld for Linux, for Linux with sanitizers and for 64-bit Windows,
# runs every test (the Windows ones under Wine), then every command example of
# the README and of docs/. Run as root on a fresh Debian 12 machine, it first
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
source scripts/packages.sh
install_packages "${test_packages[@]}"
require_commands "${view_commands[@]}"

for preset in native asan windows; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

status=0
for preset in native asan windows; do
  echo "== test $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done

# The examples use the builds above, so they come last.
echo "== the command examples of the README and docs/"
python3 tests/readme/run_examples.py README.md docs/*.md || status=1
exit $status

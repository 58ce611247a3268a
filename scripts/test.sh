#!/usr/bin/env bash
# Builds Tessaweld for Linux, for Linux with sanitizers and for 64-bit Windows,
# and runs every test (the Windows ones under Wine). Run as root on a fresh
# Debian 12 machine, it first installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

packages=(cmake g++ clang libclang-rt-14-dev googletest libgtest-dev nlohmann-json3-dev valgrind
          g++-mingw-w64-x86-64-posix wine64 python3 chromium man-db groff-base)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "== installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
fi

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
exit $status

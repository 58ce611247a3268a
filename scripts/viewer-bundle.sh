#!/usr/bin/env bash
# Installs the viewer that the view's pages embed, the npm packages that
# view/npm/package-lock.json pins (niivue, with what its bundle was built
# from), into a folder of their own below DEPS-DIR, once, and prints it:
#
#   scripts/viewer-bundle.sh DEPS-DIR    # prints DEPS-DIR/npm-HASH
#
# HASH is of package.json and package-lock.json, so that another pin gets a
# folder of its own. npm checks every package against the lock's integrity
# hashes; no package's install script runs. The configure of every preset
# runs this (view/CMakeLists.txt), which then embeds the bundle in the
# programs at build time.
set -euo pipefail
[ $# = 1 ] || { echo "usage: $0 DEPS-DIR" >&2; exit 2; }
pins=$(cd "$(dirname "$0")/../view/npm" && pwd)
mkdir -p "$1"
deps=$(cd "$1" && pwd)
hash=$(cat "$pins/package.json" "$pins/package-lock.json" | sha256sum | cut -c1-16)
prefix=$deps/npm-$hash
if [ -f "$prefix/finished" ]; then
  echo "$prefix"
  exit 0
fi
command -v npm >/dev/null ||
  { echo "npm is not on the PATH: install Debian's npm package (scripts/packages.sh)" >&2; exit 1; }
work=$prefix.partial.$$
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cp "$pins/package.json" "$pins/package-lock.json" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
touch "$work/finished"
rm -rf "$prefix"
mv "$work" "$prefix"
trap - EXIT
echo "$prefix"

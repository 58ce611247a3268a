#!/usr/bin/env bash
# release_reproducible.sh SOURCE_DIR WORK_DIR: runs scripts/release.sh twice,
# in WORK_DIR/one and WORK_DIR/two, and compares the archives and the wheels
# byte for byte; then installs the wheel into a fresh virtual environment,
# which has nothing of the build, and loads a sample with it from there.
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
for build in one two; do
  bash "$source_dir/scripts/release.sh" "$work/$build"
done
status=0
count=0
for archive in "$work"/one/*/tessaweld-*.zip "$work"/one/*/tessaweld-*.tar.gz "$work"/one/*/tessaweld-*.whl; do
  [ -f "$archive" ] || continue
  count=$((count + 1))
  other=$work/two/${archive#"$work/one/"}
  if cmp "$archive" "$other"; then
    echo "same: ${archive#"$work/one/"}"
  else
    echo "FAILED: the two builds' ${archive#"$work/one/"} differ"
    status=1
  fi
done
[ "$count" = 3 ] || { echo "FAILED: expected 2 archives and a wheel, found $count"; exit 1; }

# The system's numpy is the environment's only other package.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-deps --no-index "$work"/one/native/tessaweld-*.whl
(cd / && "$work/venv/bin/python" -I -c '
import sys, tessaweld
assert tessaweld.__file__.startswith(sys.prefix), tessaweld.__file__
smp = tessaweld.load(sys.argv[1])
assert smp.vertex_count == 4000 and smp.maps[0].values.dtype == "float32"
print("ok: the wheel installed in", sys.prefix, "loads", sys.argv[1])
' "$source_dir/samples/left.smp") || status=1
exit $status

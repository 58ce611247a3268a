#!/usr/bin/env bash
# release_reproducible.sh SOURCE_DIR WORK_DIR: runs scripts/release.sh twice,
# in WORK_DIR/one and WORK_DIR/two, and compares the archives byte for byte.
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
for build in one two; do
  bash "$source_dir/scripts/release.sh" "$work/$build"
done
status=0
count=0
for archive in "$work"/one/*/tessaweld-*.zip "$work"/one/*/tessaweld-*.tar.gz; do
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
[ "$count" = 2 ] || { echo "FAILED: expected 2 archives, found $count"; exit 1; }
exit $status

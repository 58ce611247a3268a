#!/usr/bin/env bash
# release_reproducible.sh SOURCE_DIR WORK_DIR: runs scripts/release.sh in two
# copies of the tree at two paths of different lengths (as two clones), and
# compares their archives and wheels byte for byte; then once more in the
# second copy with the MinGW-w64 compilers off the PATH, which must still make
# the Linux archive, the same again, and say that the Windows one was skipped;
# last, installs the wheel into a fresh virtual environment, which has nothing
# of the build, and loads a sample with it from there.
set -euo pipefail
source_dir=$1 work=$2
source "$(dirname "$0")/commands.sh"
rm -rf "$work"
# The copies have no history, so the archives' time comes from here.
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
copy_tree "$source_dir" "$work/a/tessaweld"
copy_tree "$source_dir" "$work/a clone/somewhere/deeper/tessaweld"
bash "$work/a/tessaweld/scripts/release.sh" "$work/one"
bash "$work/a clone/somewhere/deeper/tessaweld/scripts/release.sh" "$work/two"

status=0
count=0
for archive in "$work"/one/*/tessaweld-*.zip "$work"/one/*/tessaweld-*.tar.gz "$work"/one/*/tessaweld-*.whl; do
  [ -f "$archive" ] || continue
  count=$((count + 1))
  other=$work/two/${archive#"$work/one/"}
  if cmp "$archive" "$other"; then
    echo "same from both paths: ${archive#"$work/one/"}"
  else
    echo "FAILED: the two clones' ${archive#"$work/one/"} differ"
    status=1
  fi
done
[ "$count" = 3 ] || { echo "FAILED: expected 2 archives and a wheel, found $count"; exit 1; }

without=$(path_without "$work/bin" 'x86_64-w64-mingw32-*')
output=$(PATH=$without bash "$work/a clone/somewhere/deeper/tessaweld/scripts/release.sh" "$work/three" 2>&1) ||
  { echo "$output"; echo "FAILED: without MinGW-w64 the release failed"; exit 1; }
echo "$output"
grep -q '^skipped: the Windows archive' <<<"$output" ||
  { echo "FAILED: without MinGW-w64 the release does not say that it skipped Windows"; status=1; }
cmp "$work"/one/native/tessaweld-*.tar.gz "$work"/three/native/tessaweld-*.tar.gz ||
  { echo "FAILED: the Linux archive made without MinGW-w64 differs"; status=1; }
! ls "$work"/three/windows 2>/dev/null | grep -q . ||
  { echo "FAILED: without MinGW-w64 a Windows build was made"; status=1; }

# The system's numpy is the environment's only other package.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-deps --no-index "$work"/one/native/tessaweld-*.whl
(cd / && "$work/venv/bin/python" -I -c '
import sys, tessaweld
assert tessaweld.__file__.startswith(sys.prefix), tessaweld.__file__
smp = tessaweld.load(sys.argv[1])
assert smp.vertex_count == 4000 and smp.maps[0].values.dtype == "float32"
# The conversions, with the system'"'"'s GIFTI and NIfTI-2 libraries.
gii, nii = sys.argv[2] + "/l.func.gii", sys.argv[2] + "/l.dscalar.nii"
tessaweld.export_gifti(smp, gii)
tessaweld.export_cifti(smp, nii, at=1000, structures=["CortexLeft", "CortexRight"])
assert all((a.raw == b.raw).all() for a, b in zip(tessaweld.import_gifti(gii).maps, smp.maps))
assert tessaweld.import_cifti(nii, merge=True).vertex_count == 4000
print("ok: the wheel installed in", sys.prefix, "loads", sys.argv[1], "and converts it")
' "$source_dir/samples/left.smp" "$work") || status=1
exit $status

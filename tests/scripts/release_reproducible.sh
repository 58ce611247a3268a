#!/usr/bin/env bash
# release_reproducible.sh SOURCE_DIR WORK_DIR: runs scripts/release.sh in two
# copies of the tree at two paths of different lengths (as two clones), and
# compares their archives and wheels byte for byte; then once more in the
# second copy with the MinGW-w64 compilers off the PATH, which must still make
# the Linux archive, the same again, and say that the Windows one was skipped;
# last, checks that the wheel's module needs no GIFTI or NIfTI library, and
# installs the wheel into fresh virtual environments, which have nothing of
# the build: a plain one, without numpy, and one that sees the system's
# numpy, and uses it there.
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

# The wheel is self-contained: its module needs no library but the C
# runtime's and the expat and zlib that Python itself loads (no GIFTI or
# NIfTI library).
wheel=$(ls "$work"/one/native/tessaweld-*.whl)
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && /usr/bin/python3 -m zipfile -e "$wheel" .)
needed=$(readelf -d "$work"/unpacked/tessaweld/_tessaweld*.so | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
echo "the module needs: $needed"
for library in $needed; do
  case $library in
    libc.so.* | libm.so.* | libexpat.so.* | libz.so.* | ld-linux-*) ;;
    *) echo "FAILED: the wheel's module needs $library"; status=1 ;;
  esac
done

# A plain environment, offline: the wheel installs with nothing else, and
# works on files without numpy, whose lack the arrays tell.
/usr/bin/python3 -m venv "$work/plain"
"$work/plain/bin/python" -m pip install -q --no-index "$wheel" || { echo "FAILED: no install in a plain venv"; status=1; }
(cd / && "$work/plain/bin/python" -I -c '
import sys, tessaweld
assert tessaweld.__file__.startswith(sys.prefix), tessaweld.__file__
both = sys.argv[2] + "/plain-both.smp"
tessaweld.merge([sys.argv[1], sys.argv[1]], both)
assert tessaweld.info(both)["vertexCount"] == 8000
tessaweld.export_gifti(both, sys.argv[2] + "/plain.func.gii", structure="CortexLeft")
try:
    tessaweld.load(both).maps[0].values
except ImportError as error:
    assert "needs numpy" in str(error), error
else:
    raise SystemExit("numpy in a plain venv")
print("ok: the wheel installed in the plain", sys.prefix, "merges, shows and converts without numpy")
' "$source_dir/samples/left.smp" "$work") || status=1

# The system's numpy and nibabel are the environment's only other packages.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index "$wheel"
(cd / && "$work/venv/bin/python" -I -c '
import sys, tessaweld
assert tessaweld.__file__.startswith(sys.prefix), tessaweld.__file__
smp = tessaweld.load(sys.argv[1])
assert smp.vertex_count == 4000 and smp.maps[0].values.dtype == "float32"
gii, nii = sys.argv[2] + "/l.func.gii", sys.argv[2] + "/l.dscalar.nii"
tessaweld.export_gifti(smp, gii)
tessaweld.export_cifti(smp, nii, at=1000, structures=["CortexLeft", "CortexRight"])
assert all((a.raw == b.raw).all() for a, b in zip(tessaweld.import_gifti(gii).maps, smp.maps))
assert tessaweld.import_cifti(nii, merge=True).vertex_count == 4000
print("ok: the wheel installed in", sys.prefix, "loads", sys.argv[1], "and converts it")
' "$source_dir/samples/left.smp" "$work") || status=1
exit $status

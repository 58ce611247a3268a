#!/usr/bin/env bash
# demo_as_newcomer.sh SOURCE_DIR BUILD_DIR: runs scripts/demo.sh as a newcomer
# would, in fresh build folders below BUILD_DIR:
# - as a normal user (when this runs as root), on a PATH without dpkg-query,
#   dpkg and apt-get, and with GoogleTest and nlohmann-json hidden from CMake
#   (the headers' folder and GoogleTest's sources ignored, find_package(GTest)
#   disabled): it must build, save the merged file through the stand-in, and
#   merge and split the samples with the tool;
# - on a PATH without cmake (and without apt-get): it must fail at once and
#   name the missing command and its package;
# and checks that the same hiding does stop a configure with the tests.
set -euo pipefail
source_dir=$1 build=$2
source "$(dirname "$0")/commands.sh"
hide=(-DCMAKE_IGNORE_PATH="/usr/include;/usr/src/googletest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
rm -rf "$build"
mkdir -p "$build"
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  # A tree below a folder that only root may enter (a clone in mktemp -d)
  # is out of the normal user's reach: the demo then runs in a copy of the
  # tree in a folder of that user's own.
  if ! "${as_user[@]}" test -r "$source_dir/scripts/demo.sh" -a -x "$build"; then
    mine=$(mktemp -d /tmp/tessaweld-newcomer.XXXXXX)
    trap 'rm -rf "$mine"' EXIT
    chmod 755 "$mine"
    copy_tree "$source_dir" "$mine/tessaweld"
    source_dir=$mine/tessaweld build=$mine/build
    mkdir -p "$build"
    chown -R nobody "$mine"
  fi
  chown nobody "$build"
fi
# A normal user's PATH: the system's folders only.
no_packages=$(PATH=/usr/local/bin:/usr/bin:/bin path_without "$build/bin-no-packages" 'dpkg*' 'apt*')
if ! output=$(env -i HOME="$build" PATH="$no_packages" "${as_user[@]}" \
                bash "$source_dir/scripts/demo.sh" "$build/demo" "${hide[@]}" 2>&1); then
  echo "$output"
  echo "FAILED: the demo did not run as a normal user without dpkg-query and the test packages"
  exit 1
fi
echo "$output"
grep -q 'Merged SMP saved as' <<<"$output" || { echo "FAILED: no merged file saved"; exit 1; }
grep -q 'the parts are the samples again' <<<"$output" ||
  { echo "FAILED: the tool did not merge and split the samples"; exit 1; }

no_cmake=$(path_without "$build/bin-no-cmake" cmake 'apt*')
if output=$(PATH=$no_cmake bash "$source_dir/scripts/demo.sh" "$build/demo-no-cmake" 2>&1); then
  echo "$output"
  echo "FAILED: the demo ran without cmake"
  exit 1
fi
grep -q '^missing commands: cmake; .*apt-get install cmake' <<<"$output" ||
  { echo "$output"; echo "FAILED: without cmake the demo does not say what to install"; exit 1; }
echo "ok: without cmake: $output"

if output=$(cmake -S "$source_dir" -B "$build/with-tests" -DTESSAWELD_TESTS=ON "${hide[@]}" 2>&1); then
  echo "$output"
  echo "FAILED: a configure with the tests succeeded with the test packages hidden"
  exit 1
fi
grep -q -i 'gtest\|nlohmann' <<<"$output" ||
  { echo "$output"; echo "FAILED: the configure with the tests failed for another reason"; exit 1; }
echo "ok: with the tests, the configure stops for want of a test package"

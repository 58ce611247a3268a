#!/usr/bin/env bash
# demo_without_test_packages.sh SOURCE_DIR BUILD_DIR: runs scripts/demo.sh in
# a fresh BUILD_DIR with GoogleTest and nlohmann-json hidden from CMake (the
# headers' folder and GoogleTest's sources ignored, find_package(GTest)
# disabled); passes when the stand-in saved the merged file and it reads back,
# and when the same hiding does stop a configure with the tests.
set -euo pipefail
source_dir=$1 build=$2
hide=(-DCMAKE_IGNORE_PATH="/usr/include;/usr/src/googletest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
rm -rf "$build" "$build-tests"
if ! output=$(bash "$source_dir/scripts/demo.sh" "$build" "${hide[@]}" 2>&1); then
  echo "$output"
  echo "FAILED: the demo did not run without the test packages"
  exit 1
fi
echo "$output"
grep -q 'Merged SMP saved as' <<<"$output" || { echo "FAILED: no merged file saved"; exit 1; }

if output=$(cmake -S "$source_dir" -B "$build-tests" -DTESSAWELD_TESTS=ON "${hide[@]}" 2>&1); then
  echo "$output"
  echo "FAILED: a configure with the tests succeeded with the test packages hidden"
  exit 1
fi
grep -q -i 'gtest\|nlohmann' <<<"$output" ||
  { echo "$output"; echo "FAILED: the configure with the tests failed for another reason"; exit 1; }
echo "ok: with the tests, the configure stops for want of a test package"

#!/bin/sh
# windows_exports.sh OBJDUMP NAME-LIST-HEADER PROGRAM: fails unless the
# program exports exactly the host operations of the list, under their plain
# names.
objdump=$1
list=$2
program=$3
expected=$(sed -n 's/^[[:space:]]*X(\(zt[A-Za-z0-9]*\),.*/\1/p' "$list" | LC_ALL=C sort)
exported=$("$objdump" -p "$program" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' |
  LC_ALL=C sort)
[ -n "$expected" ] || { echo "no names read from $list"; exit 1; }
if [ "$exported" != "$expected" ]; then
  echo "$program exports other names than $list lists:"
  printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/expected.$$"
  printf '%s\n' "$exported" | diff "${TMPDIR:-/tmp}/expected.$$" - | sed -n 's/^[<>]/&/p'
  rm -f "${TMPDIR:-/tmp}/expected.$$"
  exit 1
fi
echo "$program exports the $(printf '%s\n' "$exported" | wc -l) host operations under their plain names"

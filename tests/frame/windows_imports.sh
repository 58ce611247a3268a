#!/bin/sh
# windows_imports.sh OBJDUMP FILE...: fails unless every DLL that the given
# Windows programs and libraries import is kernel32.dll, which every Windows
# process has loaded, or msvcrt.dll, the C runtime that Windows ships: so a
# host that loads the plug-in loads no other DLL for it, and the programs run
# on a machine with nothing else installed.
objdump=$1
shift
status=0
for file in "$@"; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p') || status=1
  [ -n "$dlls" ] || { echo "$file: no import table read"; status=1; }
  for dll in $dlls; do
    case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | msvcrt.dll)
        echo "$file: $dll" ;;
      *)
        echo "$file: imports $dll, which it may not"
        status=1 ;;
    esac
  done
done
exit $status

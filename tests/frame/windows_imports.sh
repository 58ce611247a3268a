#!/bin/sh
# windows_imports.sh OBJDUMP FILE...: fails unless every DLL that the given
# Windows programs and libraries import is one that Windows itself ships, so
# that they run on a machine with nothing else installed.
objdump=$1
shift
status=0
for file in "$@"; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p') || status=1
  [ -n "$dlls" ] || { echo "$file: no import table read"; status=1; }
  for dll in $dlls; do
    case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | api-ms-win-*)
        echo "$file: $dll" ;;
      *)
        echo "$file: imports $dll, which is not a system DLL"
        status=1 ;;
    esac
  done
done
exit $status

#!/bin/sh
# The Windows programs are 32-bit, the tray program a GUI one, and none of
# them needs a DLL beyond Windows' own (OLE32 frees the Documents folder's
# name that the shell hands over; SHLWAPI finds the browser that opens web
# addresses).
set -u
status=0
for exe in "$@"; do
  kind=$(file -b "$exe")
  case "$exe" in
    *Quorvel.exe) want="PE32 executable (GUI) Intel 80386" ;;
    *) want="PE32 executable (console) Intel 80386" ;;
  esac
  case "$kind" in
    "$want"*) ;;
    *) echo "$exe: $kind (want $want)"; status=1 ;;
  esac
  for dll in $(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p'); do
    case $(echo "$dll" | tr 'a-z' 'A-Z') in
      KERNEL32.DLL|USER32.DLL|SHELL32.DLL|ADVAPI32.DLL|MSVCRT.DLL|GDI32.DLL|COMCTL32.DLL|OLE32.DLL|SHLWAPI.DLL) ;;
      *) echo "$exe imports $dll"; status=1 ;;
    esac
  done
done
[ $status -eq 0 ] && echo "all Windows programs stand alone"
exit $status

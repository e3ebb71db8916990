#!/usr/bin/env bash
# Checks Memvault.exe as Windows loads it: the expected machine, the Windows GUI subsystem, and
# imports of system libraries only (the C++ runtime is linked in statically; Kromalo.dll is
# loaded by path at run time, never imported).
#   check_program.sh OBJDUMP EXE FORMAT        (FORMAT pei-i386 or pei-x86-64)
set -euo pipefail
objdump_tool="$1"
exe="$2"
format="$3"
allowed=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll gdiplus.dll kernel32.dll msimg32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll shell32.dll user32.dll "

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$exe" ] || fail "$exe is missing"
headers="$("$objdump_tool" -p "$exe")"
grep -q "file format $format\$" <<<"$headers" || fail "$exe is not of the format $format"
grep -qE '^Subsystem\s+00000002\s+\(Windows GUI\)' <<<"$headers" || fail "$exe is not a Windows GUI program"
grep -qE '^Characteristics' <<<"$headers" || fail "$exe has no PE characteristics"

count=0
while read -r imported; do
  lower=$(tr 'A-Z' 'a-z' <<<"$imported")
  [[ "$allowed" == *" $lower "* ]] || fail "$exe imports $imported, which is not a system library"
  count=$((count + 1))
done < <(awk '/DLL Name:/ {print $3}' <<<"$headers")
[ "$count" -gt 0 ] || fail "$exe imports nothing (not a linked program?)"
echo "OK: $exe is a $format Windows GUI program importing $count system libraries"

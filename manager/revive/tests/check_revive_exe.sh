#!/usr/bin/env bash
# Checks the shipped i686 Revive.exe as the manager and a 32-bit Windows see it: a PE32
# program for i386 with the GUI subsystem, importing only system libraries (the C++
# runtime is linked in statically), carrying the window class name the manager looks for.
#   check_revive_exe.sh REVIVE.EXE
set -euo pipefail
exe="$1"
objdump_tool=i686-w64-mingw32-objdump
allowed=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll user32.dll "

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$exe" ] || fail "$exe is missing (build the win32 preset's Revive target first)"
headers="$("$objdump_tool" -p "$exe" 2>&1)" || fail "$exe is not an i386 PE file: $headers"
grep -q "file format pei-i386" <<<"$headers" || fail "$exe is not an i386 PE file"
grep -qE '^Magic\s+010b\s+\(PE32\)' <<<"$headers" || fail "$exe is not PE32"
grep -qE '^Subsystem\s+00000002\s+\(Windows GUI\)' <<<"$headers" ||
  fail "$exe is not a GUI program: $(grep '^Subsystem' <<<"$headers")"
"$objdump_tool" -f "$exe" | grep -q 'EXEC_P' || fail "$exe is not an executable image"

mapfile -t dlls < <(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
[ "${#dlls[@]}" -gt 0 ] || fail "no imports found"
for dll in "${dlls[@]}"; do
  [[ "$allowed" == *" $dll "* ]] || fail "$exe imports $dll"
done
for needed in user32.dll gdi32.dll ntdll.dll; do
  [[ " ${dlls[*]} " == *" $needed "* ]] || fail "$exe does not import $needed (a window, its painting, the driver's devices)"
done

# The class name as UTF-16LE in the image.
pattern=$(printf 'TfrmReviveMain' | sed 's/./&\\x00/g')
LC_ALL=C grep -qaP "$pattern" "$exe" || fail "$exe does not carry the window class name TfrmReviveMain"
echo "Revive.exe: i386 PE32, Windows GUI, imports: ${dlls[*]}"

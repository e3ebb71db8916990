#!/usr/bin/env bash
# Checks a shipped i686 DLL as its callers see it: it exports exactly the named functions
# by their plain names, each returns with the stdcall clean-up of its arguments, and it
# imports nothing but the listed system libraries (the C++ runtime is linked in statically).
#   check_stdcall_dll.sh OBJDUMP DLL "NAME=ARGUMENT_BYTES ..." "SYSTEM_DLL ..."
set -euo pipefail
objdump_tool="$1"
dll="$2"
exports="$3"
system_dlls=" $(tr 'A-Z' 'a-z' <<<"$4") "

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$dll" ] || fail "$dll is missing (build the win32 preset first)"
headers="$("$objdump_tool" -p "$dll")"
grep -q "file format pei-i386" <<<"$headers" || fail "$dll is not an i686 DLL"

# Export name -> bytes of arguments the function removes from the stack on return.
declare -A expected=()
for pair in $exports; do expected["${pair%%=*}"]="${pair#*=}"; done

# "[   0] Name" lines of the name table, index = position in the export address table.
mapfile -t name_lines < <(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | grep -E '^\s+\[')
declare -A index_of=()
for line in "${name_lines[@]}"; do
  index=$(sed -E 's/^\s*\[\s*([0-9]+)\].*/\1/' <<<"$line")
  name=$(sed -E 's/^\s*\[\s*[0-9]+\]\s+//' <<<"$line")
  index_of["$name"]=$index
done

exported=$(printf '%s\n' "${!index_of[@]}" | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "${!expected[@]}" | sort | tr '\n' ' ')
[ "$exported" = "$wanted" ] || fail "exports are [$exported], expected [$wanted]"

image_base=$((16#$(awk '/^ImageBase/ {print $2}' <<<"$headers")))
for name in "${!expected[@]}"; do
  rva=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$headers" |
        grep -E "^\s*\[\s*${index_of[$name]}\]" | awk '{print $(NF-2)}')
  [ -n "$rva" ] || fail "no address for $name"
  start=$((image_base + 16#$rva))
  first_ret=$("$objdump_tool" -d --start-address=$start --stop-address=$((start + 0x1000)) "$dll" |
              grep -m1 -E '\sret\b' || true)
  [ -n "$first_ret" ] || fail "no return found in $name"
  popped=0
  if [[ "$first_ret" =~ ret[[:space:]]+\$0x([0-9a-f]+) ]]; then popped=$((16#${BASH_REMATCH[1]})); fi
  [ "$popped" -eq "${expected[$name]}" ] ||
    fail "$name returns removing $popped bytes of arguments, stdcall needs ${expected[$name]}"
done

while read -r imported; do
  lower=$(tr 'A-Z' 'a-z' <<<"$imported")
  [[ "$system_dlls" == *" $lower "* ]] || fail "imports $imported, which is not a system library"
done < <(awk '/DLL Name:/ {print $3}' <<<"$headers")

echo "OK: $dll exports its ${#expected[@]} functions with stdcall and imports only system libraries"

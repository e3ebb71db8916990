#!/usr/bin/env bash
# Every function a shipped binary imports must be on the reviewed list of functions that
# Windows 7, the oldest Windows supported, provides (windows7-imports.txt beside this script).
# A new import fails here until its documented minimum version has been looked up and it has
# been added to the list.
#   check_imports.sh LIST OBJDUMP FILE [OBJDUMP FILE ...]
set -euo pipefail
list="$1"
shift
[ -f "$list" ] || { echo "FAIL: $list is missing"; exit 1; }
declare -A allowed=()
while IFS= read -r line; do
  line="${line%%#*}"
  line="${line// /}"
  [ -n "$line" ] && allowed["$line"]=1
done <"$list"

status=0
while [ $# -ge 2 ]; do
  objdump_tool="$1"
  file="$2"
  shift 2
  [ -f "$file" ] || { echo "FAIL: $file is missing (build the win32 and win64 trees)"; status=1; continue; }
  count=0
  unknown=0
  while IFS= read -r import; do
    count=$((count + 1))
    if [ -z "${allowed[$import]:-}" ]; then
      echo "FAIL: $file imports $import, which is not on the list of functions Windows 7 provides"
      unknown=$((unknown + 1))
    fi
  done < <("$objdump_tool" -p "$file" |
           awk '/DLL Name:/ {dll = tolower($3)} /^\t[0-9a-f]+\t +[0-9]+  / {print dll "!" $3}')
  if [ "$count" -eq 0 ]; then
    echo "FAIL: $file imports nothing (not a linked binary?)"
    status=1
  elif [ "$unknown" -ne 0 ]; then
    status=1
  else
    echo "OK: $file: its $count imported functions are all provided by Windows 7"
  fi
done
exit $status

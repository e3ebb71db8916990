#!/usr/bin/env bash
# The shipped program folder holds what ships and nothing else: no demos, no test programs.
#   check_program_folder.sh FOLDER ENTRY...
set -euo pipefail
folder="$1"
shift
[ -d "$folder" ] || { echo "FAIL: $folder is missing (build the win32 tree)"; exit 1; }
declare -A expected=()
for entry in "$@"; do expected["$entry"]=1; done
status=0
while IFS= read -r entry; do
  if [ -z "${expected[$entry]:-}" ]; then
    echo "FAIL: $folder holds $entry, which does not ship"
    status=1
  fi
  unset "expected[$entry]"
done < <(ls -1A "$folder")
for entry in "${!expected[@]}"; do
  echo "FAIL: $folder lacks $entry"
  status=1
done
[ $status -eq 0 ] && echo "OK: $folder holds exactly: $*"
exit $status

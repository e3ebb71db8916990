#!/usr/bin/env bash
# Can this machine run the shipped i686 programs? Runs wow64_probe.exe in a fresh 64-bit
# prefix and writes the answer to STATUS_FILE: "available", or "unavailable: <reason>".
# Always ends with 0 once the answer is written: the tests that need i686 read it and
# report themselves skipped with the reason.
#   i686-probe.sh WIN32_BUILD_DIR STATUS_FILE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
win32="$1"
status_file="$2"
work="$(dirname "$status_file")/probe"
mkdir -p "$(dirname "$status_file")"
rm -f "$status_file"

answer() {
  echo "$1" >"$status_file"
  echo "i686 programs: $1"
  # The prefix is some 500 MB.
  rm -rf "$work/prefix"
  exit 0
}

probe="$win32/tools/wine/wow64_probe.exe"
[ -f "$probe" ] || { echo "missing $probe: build the win32 tree first" >&2; exit 1; }
[ -x /usr/lib/wine/wine ] ||
  answer "unavailable: the 32-bit Wine loader /usr/lib/wine/wine is missing (install wine32:i386, see scripts/ensure-deps.sh)"
if ! out="$(/usr/lib/wine/wine --version 2>&1)"; then
  answer "unavailable: this machine cannot execute 32-bit Linux programs (/usr/lib/wine/wine --version: ${out//$'\n'/ })"
fi

# shellcheck source=/dev/null
source "$here/wine-env.sh"
trap mv_wine_stop EXIT
mkdir -p "$work"
mv_wine_prefix_retry "$work/prefix" >"$work/wineboot.log" 2>&1 </dev/null ||
  answer "unavailable: no 64-bit Wine prefix could be made (see $work/wineboot.log)"
out="$(timeout 120 "$MV_WINELOADER" "$probe" 2>&1 </dev/null | tr -d '\r')"
mv_wine_stop
if [ "$out" = "i686 under WoW64" ]; then
  answer "available"
fi
answer "unavailable: wow64_probe.exe did not run under WoW64 (${out//$'\n'/ })"

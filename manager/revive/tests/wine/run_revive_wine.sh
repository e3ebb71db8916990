#!/bin/bash
# Revive.exe of PROGRAM_BUILD_DIR (win32: the shipped i686 program under WoW64; win64: its
# x86_64 twin) against memvault.sys (x86_64) on a private Xvfb display and prefix, with the
# driver installed as the service Memvault (scripts/wine-gui.sh):
#   a. nothing recorded             Revive closes at once (exit code 2)
#   b. a recorded 768 MiB disk      saved with mvctl, the driver stopped (which deletes
#                                   the disk, its record and its image), record and image
#                                   put back: Revive starts the driver, its window
#                                   exists while the image loads (revive_probe.exe looks
#                                   it up by class, as the manager does), the disk is
#                                   there afterwards and the window is gone (exit code 0)
#   c. no driver service            Revive closes at once (exit code 1)
#   run_revive_wine.sh WIN64_BUILD_DIR PROGRAM_BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
mkdir -p "$3"
win64=$(cd "$1" && pwd)
programs=$(cd "$2" && pwd)
work=$(cd "$3" && pwd)
sys=$win64/driver/kernel/memvault.sys
revive=$programs/bin/Revive.exe
probe=$win64/manager/revive/revive_probe.exe
mvctl=$win64/tools/mvctl/mvctl.exe
for f in "$sys" "$revive" "$probe" "$mvctl"; do
  [ -f "$f" ] || { echo "missing $f (build Revive in the program's tree, memvault_sys, revive_probe and mvctl in the win64 tree)"; exit 1; }
done

source "$root/scripts/wine-gui.sh"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

gui_start "$work/gui" || exit 1
image_dir="$WINEPREFIX/drive_c/Program Files (x86)/Morvane/Valtor RAMDisk"
# The prefix (about 700 MiB) and the image go on every path: build disks are shared.
cleanup() {
  gui_stop
  rm -rf "$work/gui/prefix" "$work/stash.img"
}
trap cleanup EXIT
gui_driver_install "$sys" || { echo "FAIL: the driver did not start"; exit 1; }

# Starts Revive in the background; REVIVE_STATUS gets its exit code, or 124 when it was
# still running after LIMIT seconds (then it is ended). Runs `probe_once` meanwhile
# when asked to watch.
run_revive() {
  local limit=$1 watch=${2:-} ticks=0
  gui_launch "$revive"
  local pid=$MV_GUI_PID
  while kill -0 "$pid" 2>/dev/null; do
    if [ $ticks -ge $((limit * 10)) ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      MV_GUI_PID=""
      REVIVE_STATUS=124
      return
    fi
    [ -n "$watch" ] && probe_once
    sleep 0.1
    ticks=$((ticks + 1))
  done
  wait "$pid"
  REVIVE_STATUS=$?
  MV_GUI_PID=""
}

# One look for Revive's window by its class; the answers go to probe.log.
probe_once() {
  local line
  line=$(timeout 20 "$MV_GUI_LOADER" "$probe" 2>/dev/null | tr -d '\r')
  echo "$(date +%s.%N | cut -c1-14) $line" >>"$work/probe.log"
  # The first sighting with the bar partly filled is kept as a picture.
  if [[ "$line" =~ ^present\ .*percent=([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] &&
    [ "${BASH_REMATCH[1]}" -lt 100 ] && [ ! -f "$work/loading.png" ]; then
    gui_shot "$work/loading.png"
  fi
}

mvctl() {
  timeout 120 "$MV_GUI_LOADER" "$mvctl" "$@" 2>&1 | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

echo "== a. nothing recorded"
start=$(date +%s%N)
run_revive 30
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$REVIVE_STATUS" -eq 2 ] || fail "a: exit code $REVIVE_STATUS, expected 2 (nothing recorded)"
echo "Revive closed after $elapsed ms"

echo "== b. a recorded disk loads from its image"
mkdir -p "$image_dir"
mvctl create R 768M || fail "b: mvctl create"
mvctl save R: || fail "b: mvctl save"
image=$(ls "$image_dir"/*.img 2>/dev/null | head -n1)
[ -n "$image" ] && [ "$(stat -c %s "$image")" -eq $((768 << 20)) ] || fail "b: no 768 MiB image in $image_dir"
for key in Parameters MvFlags; do
  "$MV_GUI_LOADER" reg export "HKLM\\System\\CurrentControlSet\\Services\\Memvault\\$key" "$work/$key.reg" /y \
    >/dev/null 2>&1 || fail "b: reg export $key"
done
mv "$image" "$work/stash.img"
mv_driver_stop || fail "b: sc stop"
mv "$work/stash.img" "$image"
for key in Parameters MvFlags; do
  "$MV_GUI_LOADER" reg import "$work/$key.reg" >/dev/null 2>&1 || fail "b: reg import $key"
done
rm -f "$work/probe.log" "$work/loading.png"
start=$(date +%s%N)
run_revive 130 watch
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "Revive closed after $elapsed ms; what the probe saw:"
cat "$work/probe.log"
[ "$REVIVE_STATUS" -eq 0 ] || fail "b: exit code $REVIVE_STATUS, expected 0 (loaded)"
grep -qE '^[0-9.]+ present Loading RAM disks percent=([0-9]|[1-9][0-9])$' "$work/probe.log" ||
  fail "b: the window of class TfrmReviveMain was never seen while the image loaded"
probe_once
tail -n1 "$work/probe.log" | grep -qE ' absent percent=100$' || fail "b: after Revive: $(tail -n1 "$work/probe.log")"
mvctl list >"$work/list.txt"
cat "$work/list.txt"
grep -qE '^[0-9]+ +R: +768 MiB' "$work/list.txt" || fail "b: the disk R: is not there after Revive"

echo "== c. no driver service"
mvctl remove R: || fail "c: mvctl remove"
mv_driver_stop || fail "c: sc stop"
"$MV_GUI_LOADER" sc delete Memvault >/dev/null 2>&1 || fail "c: sc delete"
start=$(date +%s%N)
run_revive 30
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$REVIVE_STATUS" -eq 1 ] || fail "c: exit code $REVIVE_STATUS, expected 1 (no driver)"
echo "Revive closed after $elapsed ms"

cleanup
trap - EXIT
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Revive cases passed"

#!/bin/bash
# Saves disks of memvault.sys to their image files on demand and re-creates them from
# those files after a restart, in a fresh Wine prefix, group by group:
#   1. SaveOnDemand.*    the driver running: disks saved, files checked, records and images
#                        of the disks to re-create copied aside
#   2. Restore.Prepare   after `sc stop` (which deletes them): records and images put back
#   3. HeldImage.*       in the background, holding one image open while the driver starts
#   4. Restore.Check*    the re-created disks; between the two checks `mvctl save --all`
#                        saves them and skips the one without an image
#   5. AutoSave.*        the periodic save at a one-minute interval; then `mvctl list` shows
#                        when each disk was last saved, and the interval set by `mvctl
#                        autosave` is the driver's setting after a restart
#   6. CrashSave.*       a save cut short by killing the driver's process; after a new start
#                        the disk holds the image before the save or the one after it
#   7. LinkedImage.*     recorded images that are a hard link or a symbolic link are not
#                        loaded at the next start
#   run_save_e2e.sh WIN64_BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
sys=$win64/driver/kernel/memvault.sys
exe=$win64/driver/e2e/driver_save_tests.exe
mvctl=$win64/tools/mvctl/mvctl.exe
for f in "$sys" "$exe" "$mvctl"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
source "$here/driver_service.sh"
out=$work/out
rm -rf "$out"
mkdir -p "$out"
export MV_E2E_OUT="Z:${out//\//\\}"

# Every group is bounded, so a driver that hangs fails the run instead of holding it.
group_limit=300
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
trap 'mv_wine_stop' EXIT

mv_wine_prefix "$work/prefix"
mv_driver_install "$sys" || { echo "FAIL: driver did not start"; exit 1; }

# A group that runs out of time means a hung driver: nothing after it can be trusted.
check_group() {
  case "$1" in
    0) ;;
    124) fail "tests $2 ran out of time ($group_limit s)"; echo "$failures failure(s)"; exit 1 ;;
    *) fail "tests $2" ;;
  esac
}

run_group() {
  echo "== $1"
  timeout "$group_limit" "$MV_WINELOADER" "$exe" --gtest_filter="$1" --gtest_brief=1
  check_group $? "$1"
}

run_group 'SaveOnDemand.*'
mv_driver_stop || { fail "sc stop"; exit 1; }
run_group 'Restore.Prepare'

# The held image's test holds its file before the driver starts, and checks it after the
# driver has dealt with that disk.
echo "== HeldImage.*"
timeout "$group_limit" "$MV_WINELOADER" "$exe" --gtest_filter='HeldImage.*' --gtest_brief=1 >"$work/held.log" 2>&1 &
held=$!
for _ in $(seq 1 120); do
  [ -f "$out/held.ready" ] && break
  kill -0 "$held" 2>/dev/null || break
  sleep 0.5
done
[ -f "$out/held.ready" ] || fail "HeldImage did not take hold of its image"
mv_driver_start || fail "driver did not start again"
wait "$held"
status=$?
cat "$work/held.log"
check_group "$status" 'HeldImage.*'

# mvctl CODE PATTERN ARGS...: runs mvctl, expects exit CODE and output matching PATTERN
# (extended regular expression, one line); the output stays in $work/mvctl.out.
mvctl_expect() {
  local code=$1 pattern=$2 got
  shift 2
  timeout "$group_limit" "$MV_WINELOADER" "$mvctl" "$@" >"$work/mvctl.txt" 2>&1
  got=$?
  tr -d '\r' <"$work/mvctl.txt" >"$work/mvctl.out"
  if [ "$got" -ne "$code" ]; then
    fail "mvctl $*: exit $got, expected $code: $(head -c 600 "$work/mvctl.out")"
  elif ! grep -qE -- "$pattern" "$work/mvctl.out"; then
    fail "mvctl $*: output lacks /$pattern/: $(head -c 600 "$work/mvctl.out")"
  fi
}
saved_at='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}'

run_group 'Restore.CheckDisksReadWhatWasSaved'
# The disk whose image did not load (slot 40, no letter) is skipped and named; the others,
# the held one loaded once it was free among them, are saved, so the exit code is 0.
mvctl_expect 0 '^Skipped disk 40: it has no image file' save --all
grep -qE '^Saved 5 RAM disk\(s\), skipped 1 without an image file\.$' "$work/mvctl.out" ||
  fail "save --all: $(cat "$work/mvctl.out")"
grep -qE '^Saved disk [0-9]+ \(S:\)\.$' "$work/mvctl.out" || fail "save --all did not save S:"
# Under Wine no file system is mounted on a RAM disk: the flush before each save finds no
# volume, which is not a failure.
if grep -q 'cannot flush' "$work/mvctl.out"; then fail "save --all: $(cat "$work/mvctl.out")"; fi
mvctl_expect 0 '^Number +Letter +Size +Allocated +Dynamic +Changed +Last saved$' list
grep -qE "^[0-9]+ +S: +56 MiB +56 MiB +no +no +$saved_at$" "$work/mvctl.out" || fail "list: S: $(cat "$work/mvctl.out")"
grep -qE '^40 +- +48 MiB .* no image$' "$work/mvctl.out" || fail "list: disk 40: $(cat "$work/mvctl.out")"
run_group 'Restore.CheckImageThatDidNotLoad*'

run_group 'AutoSave.*'
mvctl_expect 0 "^[0-9]+ +W: +24 MiB +24 MiB +no +no +$saved_at$" list
grep -qE '^Periodic save: off$' "$work/mvctl.out" || fail "list: $(cat "$work/mvctl.out")"
# The interval set is the driver's setting at its next start.
mvctl_expect 0 '^Periodic save: every 7 minutes$' autosave 7
mv_driver_stop || fail "sc stop"
mv_driver_start || fail "driver did not start again"
mvctl_expect 0 '^Periodic save: every 7 minutes$' autosave
mvctl_expect 0 '^Periodic save: off$' autosave 0

# The process that hosts memvault.sys in this prefix (winedevice.exe with the driver mapped).
driver_host_pid() {
  local pid
  for pid in $(pgrep -f winedevice.exe); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    grep -q memvault.sys "/proc/$pid/maps" 2>/dev/null && { echo "$pid"; return 0; }
  done
  return 1
}

run_group 'CrashSave.Prepare'
images="$WINEPREFIX/drive_c/Program Files (x86)/Morvane/Valtor RAMDisk"
rm -f "$out/crash.saving"
echo "== CrashSave.SaveNow, killed while it saves"
"$MV_WINELOADER" "$exe" --gtest_filter='CrashSave.SaveNow' --gtest_brief=1 >"$work/crash.log" 2>&1 &
saver=$!
host=$(driver_host_pid) || fail "no process hosts the driver"
# Every block of the 256 MiB disk changed: the journal holds 16 entries of 16 MiB. The kill
# comes once it is whole with its commit record, while the changes are applied to the image
# (or just after), so the new start must replay it. An uncommitted journal at a kill is the
# core's crash tables' business.
committed=$((32 + 16 * (24 + 16777216) + 32))
killed=no
seen=no
for _ in $(seq 1 6000); do
  size=$(stat -c %s "$images"/*.jnl 2>/dev/null | head -1)
  [ -n "$size" ] && seen=yes
  if [ "${size:-0}" -ge "$committed" ] || { [ "$seen" = yes ] && [ -z "$size" ]; }; then
    kill -9 "$host" && killed=yes
    break
  fi
  sleep 0.005
done
echo "killed during the save: $killed ($(ls -l "$images" | tail -n +2 | awk '{print $5, $9}' | tr '\n' ' '))"
[ "$killed" = yes ] || fail "the driver's process was not killed during the save"
wait "$saver"
# A new server, a new service manager: the driver starts as after a crash of the machine,
# with the records the registry kept.
"$MV_WINESERVER" -k 2>/dev/null
"$MV_WINESERVER" -w 2>/dev/null
"$MV_WINESERVER" -p 600
mv_driver_start || fail "driver did not start after the kill"
run_group 'CrashSave.Check'
mv_driver_stop || fail "sc stop"

# Records whose images are links: a hard link made by the test program, a symbolic link
# made here (Windows programs under Wine cannot make one).
run_group 'LinkedImage.Prepare'
ln -sfn symlink-target.img "$WINEPREFIX/drive_c/mv-save/symlinked.img" || fail "cannot make the symbolic link"
mv_driver_start || fail "driver did not start again"
run_group 'LinkedImage.Check*'
mv_driver_stop || fail "sc stop"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all save round trips passed"

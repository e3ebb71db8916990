#!/bin/bash
# Loads memvault.sys as the service Memvault in a fresh Wine prefix (the driver's own
# harness) and runs the manager's control library and mvctl against it:
#   1. Connect.*    with the service installed but stopped
#   2. Lifecycle.*  create, list, remove, format; the formatted volume is checked with ntfs-3g
#   3. mvctl        end to end, exit codes included; Load.Prepare records a disk for `load`
# The driver is stopped only with no disk present: memvault.sys does not finish its
# unload while a disk exists.
#   run_driver_tests.sh WIN64_BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
sys=$win64/driver/kernel/memvault.sys
exe=$win64/manager/tests/manager_driver_tests.exe
mvctl=$win64/tools/mvctl/mvctl.exe
for f in "$sys" "$exe" "$mvctl"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../../tools/wine/wine-env.sh"
source "$here/../../../driver/e2e/driver_service.sh"
out=$work/out
rm -rf "$out"
mkdir -p "$out"
export MV_MANAGER_OUT="Z:${out//\//\\}"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
trap 'mv_wine_stop' EXIT

mv_wine_prefix "$work/prefix"
mv_driver_install "$sys" || { echo "FAIL: driver did not start"; exit 1; }
mv_driver_stop || fail "sc stop"

run_group() {
  echo "== $1"
  mv_wine "$exe" --gtest_filter="$1" --gtest_brief=1 || fail "tests $1"
}
run_group 'Connect.*'
run_group 'Lifecycle.*'

image=$out/manager-formatted.img
if [ -s "$image" ]; then
  ntfsinfo -m "$image" >"$work/info.txt" 2>&1 || fail "ntfsinfo: $(head -c 300 "$work/info.txt")"
  ntfsls -a -s "$image" >"$work/ls.txt" 2>&1 || fail "ntfsls"
  grep -qxF '$MFT' "$work/ls.txt" || fail "ntfsls does not list \$MFT"
  ntfsfix -n "$image" >"$work/fix.txt" 2>&1 || fail "ntfsfix"
  if grep -qE "FAILED|BAD|Correcting" "$work/fix.txt"; then fail "ntfsfix: $(tr '\n' ' ' <"$work/fix.txt")"; fi
  head -c 200000 /dev/urandom >"$work/payload"
  ntfscp -f "$image" "$work/payload" payload.bin >/dev/null 2>&1 || fail "ntfscp into the formatted volume"
  ntfscat "$image" payload.bin >"$work/payload.back" 2>/dev/null || fail "ntfscat from the formatted volume"
  cmp -s "$work/payload" "$work/payload.back" || fail "a file written by ntfscp does not read back"
  rm -f "$image" "$work/payload" "$work/payload.back"
else
  fail "the formatted volume was not written"
fi

# mvctl CODE PATTERN ARGS...: runs mvctl, expects exit CODE and output matching PATTERN.
mvctl_expect() {
  local code=$1 pattern=$2 got
  shift 2
  mv_wine "$mvctl" "$@" >"$work/mvctl.txt" 2>&1
  got=$?
  tr -d '\r' <"$work/mvctl.txt" >"$work/mvctl.out"
  if [ "$got" -ne "$code" ]; then
    fail "mvctl $*: exit $got, expected $code: $(head -c 400 "$work/mvctl.out")"
  elif ! grep -qE -- "$pattern" "$work/mvctl.out"; then
    fail "mvctl $*: output lacks /$pattern/: $(head -c 400 "$work/mvctl.out")"
  fi
}
echo "== mvctl"
mvctl_expect 0 '^Number +Letter +Size +Allocated +Dynamic +Changed +Last saved$' list
mvctl_expect 0 '^Created RAM disk [0-9]+ as R: \(64 MiB\)$' create r 64M
# A size without a unit is MiB.
mvctl_expect 0 '^Created RAM disk [0-9]+ as S: \(32 MiB, dynamic\)$' create S: 32 --dynamic
mvctl_expect 3 'drive letter R: is in use' create R 16M
mvctl_expect 3 'drive letter C: is in use' create C 16M
mvctl_expect 0 '^[0-9]+ +R: +64 MiB +64 MiB +no +yes +never$' list
mvctl_expect 0 '^[0-9]+ +S: +32 MiB +[0-9.]+ [KM]iB +yes +yes +never$' list
s_disk=$(grep -E '^[0-9]+ +S:' "$work/mvctl.out" | awk '{print $1}')
mvctl_expect 0 "^Formatted RAM disk $s_disk$" format "$s_disk"
mvctl_expect 4 'no RAM disk number 42' format 42
mvctl_expect 4 'no RAM disk Q:' remove Q:
mvctl_expect 0 '^Removed RAM disk R:$' remove R:
mvctl_expect 1 'not a drive letter' create 1 64M
mvctl_expect 1 'unknown command' mount
mvctl_expect 1 'usage: mvctl' create R
mvctl_expect 0 '^Removed 1 RAM disk' remove-all
mvctl_expect 0 '^Number' list
if grep -qE '^[0-9]' "$work/mvctl.out"; then fail "disks left after remove-all: $(cat "$work/mvctl.out")"; fi
# A disk recorded while the driver is stopped comes back with `load`, which starts the
# driver, asks it to load its recorded disks and follows the progress to 100%.
mv_driver_stop || fail "sc stop"
run_group 'Load.Prepare'
mvctl_expect 0 '100%' load
mvctl_expect 0 '^[0-9]+ +L: +32 MiB' list
mvctl_expect 0 '^Removed RAM disk L:$' remove L:
# A driver that cannot be started is reported with the system's text and exit code 2.
mv_driver_stop || fail "sc stop"
run_group 'Service.Disable'
mvctl_expect 2 'cannot reach the Ram Disk driver: .*\(error 1058\)' list

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all manager driver groups passed"

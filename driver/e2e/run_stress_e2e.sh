#!/bin/bash
# Loads memvault.sys as the service Memvault in a fresh Wine prefix and runs the stress
# and hostile-input program against it, group by group:
#   1. Stress.*     several threads at once for MV_STRESS_SECONDS (default 25)
#   2. Hostile.*    reference-handle values, the create answer, letters, mount-disk, records, access
#                   (one test at a time)
#   3. Unload.*     sc stop while disks are created and formatted, then the next start
#   4. AfterStop.*  after the last sc stop
# A group that fails leaves the driver in an unknown state (a hung request, a dead host),
# so the next group gets a fresh prefix and driver.
#   run_stress_e2e.sh WIN64_BUILD_DIR WORKDIR [SYS]   (SYS: another memvault.sys to test)
set -u
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
win64=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
sys=${3:-$win64/driver/kernel/memvault.sys}
exe=$win64/driver/e2e/driver_stress_tests.exe
for f in "$sys" "$exe"; do
  [ -f "$f" ] || { echo "missing $f (build the win64 tree first)"; exit 1; }
done

source "$here/../../tools/wine/wine-env.sh"
source "$here/driver_service.sh"
out=$work/out
rm -rf "$out"
mkdir -p "$out"
export MV_E2E_OUT="Z:${out//\//\\}"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
trap 'mv_wine_stop' EXIT

fresh_driver() {
  # A hung driver keeps the old server and its host alive: end them first.
  [ -n "${WINEPREFIX:-}" ] && mv_wine_stop
  mv_wine_prefix "$work/prefix"
  mv_driver_install "$sys" || { echo "FAIL: driver did not start"; exit 1; }
}

# The program bounds every driver call itself and exits 3 on a hang; the timeout only
# catches a program that cannot even do that.
run_group() {
  local started=$SECONDS rc
  echo "== $1"
  timeout -k 5 "$2" "$MV_WINELOADER" "$exe" --gtest_filter="$1" --gtest_brief=1
  rc=$?
  echo "-- $1: exit $rc after $((SECONDS - started)) s"
  [ "$rc" -eq 0 ] && return 0
  fail "tests $1 (exit $rc)"
  return 1
}

# As mv_driver_stop, but a hung driver can make `sc stop` itself hang: bound it.
stop_driver() {
  local i
  timeout -k 5 30 "$MV_WINELOADER" sc stop Memvault >/dev/null 2>&1
  for i in $(seq 1 60); do
    timeout -k 5 30 "$MV_WINELOADER" sc query Memvault 2>/dev/null | grep -q STOPPED && return 0
    sleep 0.5
  done
  return 1
}

fresh_driver
# The hostile tests run one by one: a fault that takes the driver down in one of them
# would otherwise hide what the others find.
for group in 'Stress.*' 'Hostile.ReferenceHandle*' 'Hostile.CreateAnswer*' 'Hostile.RemovingADisk*' \
             'Hostile.MountDisk*' 'Hostile.Records*' 'Hostile.StateChanging*' 'Unload.*'; do
  run_group "$group" 150 || fresh_driver
done
if stop_driver; then
  run_group 'AfterStop.*' 60
else
  fail "sc stop"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all stress groups passed"

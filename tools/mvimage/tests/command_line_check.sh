#!/bin/bash
# mvimage's command line: exit codes, the printed layout and the boot sector read back.
#   command_line_check.sh MVIMAGE WORKDIR
set -u

mvimage=$1
work=$2
mkdir -p "$work"
trap 'rm -f "$work"/cli-*' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_exit() {
  local expected=$1
  shift
  "$@" >"$work/cli-out" 2>&1
  local status=$?
  [ "$status" -eq "$expected" ] || fail "'$*' exited $status, expected $expected: $(cat "$work/cli-out")"
}

expect_exit 2 "$mvimage"
expect_exit 2 "$mvimage" format "$work/cli-x"
expect_exit 2 "$mvimage" format "$work/cli-x" 64MB
expect_exit 2 "$mvimage" format "$work/cli-x" 64MiB --sparse
expect_exit 1 "$mvimage" format "$work/cli-x" 1MiB
expect_exit 1 "$mvimage" format /nonexistent-dir/image 2MiB
expect_exit 1 "$mvimage" layout /nonexistent-dir/image

# The lead's run.sh calls exactly this.
if "$mvimage" format "$work/cli-64" 64MiB --layout >"$work/cli-layout" 2>&1; then
  for line in "sectors: 131071" "clusters: 131071" "mft lcn: 32" "mirror lcn: 65535" "log file lcn: 65543" \
              "log file size: 2097152" "mft zone end: 16415"; do
    grep -qxF "$line" "$work/cli-layout" || fail "layout lacks '$line': $(cat "$work/cli-layout")"
  done
  serial=$(sed -n 's/^serial: //p' "$work/cli-layout")
  [ "$(stat -c %s "$work/cli-64")" -eq $((64 << 20)) ] || fail "image is not 64 MiB long"
  if "$mvimage" layout "$work/cli-64" >"$work/cli-boot" 2>&1; then
    grep -qxF "mft lcn: 32" "$work/cli-boot" || fail "boot sector facts: $(cat "$work/cli-boot")"
    grep -qxF "serial: $serial" "$work/cli-boot" || fail "boot sector serial differs from the printed one"
  else
    fail "layout of a formatted image failed: $(cat "$work/cli-boot")"
  fi
else
  fail "format 64MiB failed: $(cat "$work/cli-layout")"
fi

head -c 4096 /dev/zero >"$work/cli-zero"
expect_exit 1 "$mvimage" layout "$work/cli-zero"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "mvimage command line behaves"

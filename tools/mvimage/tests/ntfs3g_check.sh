#!/bin/bash
# Formats images of several sizes with mvimage and has the ntfs-3g tools, as outside
# checkers, read, list, check, write and read back each of them.
#   ntfs3g_check.sh MVIMAGE WORKDIR
# The images live in WORKDIR (a build folder) and are deleted at the end.
set -u
# ntfscp and ntfsresize live in sbin.
PATH=$PATH:/usr/sbin:/sbin

mvimage=$1
work=$2
mkdir -p "$work"
for tool in ntfsinfo ntfsls ntfsfix ntfsresize ntfscp ntfscat; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (package ntfs-3g)"; exit 1; }
done
trap 'rm -f "$work"/img-* "$work"/payload-* "$work"/out-*' EXIT

failures=0
fail() {
  echo "FAIL [$size]: $*"
  failures=$((failures + 1))
}

# Runs a checker, keeping its output; a non-zero exit is a failure.
run() {
  local name=$1
  shift
  if ! "$@" >"$work/out-$name" 2>"$work/out-$name.err"; then
    fail "$name exited non-zero: $(cat "$work/out-$name" "$work/out-$name.err" | tr '\n' ' ')"
    return 1
  fi
}

check_volume() {
  local size=$1 payload_bytes=$2
  shift 2
  local image=$work/img-$size payload=$work/payload-$size
  if ! "$mvimage" format "$image" "$size" "$@" >"$work/out-layout" 2>&1; then
    fail "mvimage failed: $(cat "$work/out-layout")"
    return
  fi

  if run info ntfsinfo -m "$image"; then
    grep -q "Volume Name: RAMDISK$" "$work/out-info" || fail "ntfsinfo: volume name is not RAMDISK"
    grep -q "Volume Version: 3.1$" "$work/out-info" || fail "ntfsinfo: version is not 3.1"
  fi

  if run list ntfsls -a -s "$image"; then
    for name in '$MFT' '$MFTMirr' '$LogFile' '$Volume' '$AttrDef' '$Bitmap' '$Boot' '$BadClus' '$Secure' \
                '$UpCase' '$Extend'; do
      grep -qxF "$name" "$work/out-list" || fail "ntfsls does not list $name"
    done
  fi

  # A sound volume mounts, has equal $MFT and $MFTMirr and a good backup boot sector;
  # anything ntfsfix would have to correct shows as FAILED, BAD or Correcting.
  check_clean() {
    if run "fix-$1" ntfsfix -n "$image"; then
      local out=$work/out-fix-$1
      grep -q "^Mounting volume... OK" "$out" || fail "ntfsfix ($1): volume does not mount cleanly"
      grep -q "alternate boot sector... OK" "$out" || fail "ntfsfix ($1): backup boot sector not OK"
      grep -q "processed successfully" "$out" || fail "ntfsfix ($1): not processed successfully"
      if grep -qE "FAILED|BAD|Correcting" "$out" || [ -s "$out.err" ]; then
        fail "ntfsfix ($1) found something to fix: $(cat "$out" "$out.err" | tr '\n' ' ')"
      fi
    fi
  }
  check_clean fresh

  if run resize ntfsresize --info --force --no-progress-bar "$image"; then
    grep -q "You might resize at" "$work/out-resize" || fail "ntfsresize: no resize estimate"
  fi

  head -c "$payload_bytes" /dev/urandom >"$payload"
  if run copy ntfscp "$image" "$payload" payload.bin; then
    if run cat ntfscat "$image" payload.bin; then
      cmp -s "$payload" "$work/out-cat" || fail "ntfscat does not give back the bytes ntfscp wrote"
    fi
  fi
  check_clean "after-copy"
  rm -f "$image" "$payload"
}

size=2MiB; check_volume 2MiB $((512 * 1024))
size=64MiB; check_volume 64MiB $((3 * 1024 * 1024))

# Forty files outgrow both the root's one index block and the 27 records of the MFT, so
# ntfs-3g must extend the index and the MFT the formatter laid out.
size=64MiB-many
if "$mvimage" format "$work/img-many" 64MiB >/dev/null 2>&1; then
  head -c 3000 /dev/urandom >"$work/payload-small"
  for i in $(seq 1 40); do
    ntfscp -q "$work/img-many" "$work/payload-small" "a_file_with_a_longer_name_$i.txt" >/dev/null 2>&1 ||
      fail "ntfscp of file $i failed"
  done
  [ "$(ntfsls "$work/img-many" 2>/dev/null | grep -c '^a_file_with_a_longer_name_')" -eq 40 ] ||
    fail "ntfsls does not list the forty files"
  ntfscat "$work/img-many" a_file_with_a_longer_name_29.txt 2>/dev/null | cmp -s - "$work/payload-small" ||
    fail "ntfscat does not give back a file from the grown index"
  ntfsfix -n "$work/img-many" >"$work/out-many" 2>&1 && ! grep -qE "FAILED|BAD|Correcting" "$work/out-many" ||
    fail "ntfsfix after forty files: $(tr '\n' ' ' <"$work/out-many")"
  rm -f "$work/img-many"
else
  fail "mvimage could not format the image for many files"
fi
size=1000MiB; check_volume 1000MiB $((4 * 1024 * 1024)) --dynamic
size=4GiB
check_volume 4GiB $((4 * 1024 * 1024)) --dynamic

# The 4 GiB image is written sparsely: its few metadata areas, not 4 GiB.
if "$mvimage" format "$work/img-sparse" 4GiB --dynamic >/dev/null 2>&1; then
  allocated=$(( $(stat -c %b "$work/img-sparse") * $(stat -c %B "$work/img-sparse") ))
  [ "$(stat -c %s "$work/img-sparse")" -eq $((4 << 30)) ] || fail "sparse image is not 4 GiB long"
  [ "$allocated" -lt $((128 << 20)) ] || fail "sparse image takes $allocated bytes of disk"
else
  fail "mvimage could not format the sparse image"
fi

size=1MiB
if "$mvimage" format "$work/img-small" 1MiB >"$work/out-small" 2>&1; then
  fail "a 1 MiB volume was formatted"
fi
grep -q "Minimum NTFS volume size is 1MiB" "$work/out-small" || fail "no too-small message: $(cat "$work/out-small")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ntfs-3g accepted every volume"

#!/usr/bin/env bash
# Reads a built setup back as Windows would get it: every file is in it and goes to its folder
# (the programs into the install folder, memvault.sys into the 64-bit drivers folder), every
# Windows file in it (the uninstaller included) and the setup itself carry a SHA-256
# Authenticode signature that verifies against the certificate, each is built for the
# machine it must run on, and a file changed after signing fails the verification.
#   check_installer.sh SETUP CERT_PEM SETUP_MACHINE PROGRAM_MACHINE PROGRAM_DIR
# SETUP_MACHINE/PROGRAM_MACHINE: objdump's format, pei-i386 or pei-x86-64. CERT_PEM "-": the
# signatures are not verified here (a real certificate whose chain this machine lacks).
set -uo pipefail
setup="$1" cert="$2" setup_machine="$3" program_machine="$4" program_dir="$5"
needed=("$setup" "$program_dir/Memvault.exe")
[ "$cert" = - ] || needed+=("$cert")
for f in "${needed[@]}"; do
  [ -e "$f" ] || { echo "FAIL: missing $f (build the target 'installer' of the host tree)"; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files as 7-Zip lists them: relative to the install folder, or with the folder's variable.
7z l -slt "$setup" | sed -n 's/^Path = //p' | tail -n +2 | grep -v '^\$PLUGINSDIR/' | grep -v '^\[' | sort >"$work/listed"
{
  printf '%s\n' Memvault.exe Revive.exe Kromalo.dll Hovane.dll mvctl.exe Uninstall.exe \
    '$WINDIR/System32/drivers/memvault.sys.new'
  (cd "$program_dir" && find resource LangFiles "RAMDisk Manual" -type f)
} | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/listed" >"$work/diff"; then
  fail "the setup's files differ from what ships (- missing, + not expected):"
  grep -E '^[-+][^-+]' "$work/diff"
fi
grep -qi 'syswow64' "$work/listed" && fail "a file goes into SysWOW64"

7z x -y -o"$work/x" "$setup" >/dev/null || fail "7z could not extract $setup"
cp "$setup" "$work/x/setup.exe"

machine() { objdump -f "$1" 2>/dev/null | sed -n 's/.*file format \(pei-[a-z0-9-]*\).*/\1/p'; }
verify() {
  [ "$cert" = - ] && return 0
  local out
  out="$(osslsigncode verify -CAfile "$cert" -in "$1" 2>&1)"
  grep -q '^Succeeded' <<<"$out" && grep -qE 'Message digest algorithm *: SHA256' <<<"$out"
}
checked=0
while IFS= read -r -d '' pe; do
  rel="${pe#"$work/x/"}"
  case "$rel" in '$PLUGINSDIR/'*) continue ;; esac
  checked=$((checked + 1))
  verify "$pe" || fail "$rel: no valid SHA-256 signature by the certificate"
  case "$rel" in
    setup.exe|Uninstall.exe) want="$setup_machine" ;;
    mvctl.exe|'$WINDIR/System32/drivers/memvault.sys.new') want=pei-x86-64 ;;
    *) want="$program_machine" ;;
  esac
  got="$(machine "$pe")"
  [ "$got" = "$want" ] || fail "$rel is $got, not $want"
done < <(find "$work/x" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.sys*' \) -print0)
[ "$checked" -eq 8 ] || fail "checked $checked Windows files, expected 8 (setup, uninstaller, 5 programs and libraries, driver)"

# A byte changed after signing must break the signature, or the checks above prove nothing.
cp "$work/x/Memvault.exe" "$work/tampered.exe"
size=$(stat -c %s "$work/tampered.exe")
printf '\x5a' | dd of="$work/tampered.exe" bs=1 seek=$((size / 3)) conv=notrunc status=none
cmp -s "$work/tampered.exe" "$work/x/Memvault.exe" && printf '\x5b' | dd of="$work/tampered.exe" bs=1 seek=$((size / 3)) conv=notrunc status=none
[ "$cert" != - ] && verify "$work/tampered.exe" && fail "a changed Memvault.exe still verifies"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $setup"
  exit 1
fi
signed="signed (SHA-256)"
[ "$cert" = - ] && signed="(signatures not verified here)"
echo "ok: $setup holds $(wc -l <"$work/expected") files in their folders; $checked Windows files $signed and built for their machines"

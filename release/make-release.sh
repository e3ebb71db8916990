#!/usr/bin/env bash
# Builds everything and puts what a user downloads into one folder, build/release/Memvault-<version>/:
# the signed setup MemvaultSetup-<version>.exe, a zip of the signed program folder
# (Memvault-<version>-program.zip), the test certificate when the build signed with it
# (Memvault-test-signing.cer), and SHA256SUMS over them.
# Signing: see installer/sign.sh (MEMVAULT_SIGN_PFX, MEMVAULT_SIGN_PFX_PASSWORD,
# MEMVAULT_SIGN_TIMESTAMP_URL; MEMVAULT_SIGNED_DRIVER for a memvault.sys Microsoft has signed).
#   release/make-release.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/ensure-deps.sh
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
version="$(sed -n 's/^project(Memvault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "make-release.sh: no version in CMakeLists.txt" >&2; exit 1; }

work="$root/build/release-work"
out="$root/build/release/Memvault-$version"
rm -rf "$work" "$out"
mkdir -p "$work" "$out"
setup="$work/MemvaultSetup-$version.exe"
bash release/installer/build-installer.sh x86 build/win32/bin build/win32/library/Hovane.dll \
  build/win64/tools/mvctl/mvctl.exe build/win64/driver/kernel/memvault.sys "$version" "$setup"
# A setup signed with a real certificate gets every other check as the test one does; its
# signatures are verified against MEMVAULT_SIGN_CA (the chains of the signing certificate
# and, with MEMVAULT_SIGNED_DRIVER, Microsoft's) when that names one, else by Windows alone.
if [ -n "${MEMVAULT_SIGN_PFX:-}" ]; then
  ca="${MEMVAULT_SIGN_CA:--}"
else
  ca="$work/test-cert/test-cert.pem"
fi
bash release/installer/check_installer.sh "$setup" "$ca" pei-i386 pei-i386 build/win32/bin
cp "$setup" "$out/"

# The program folder as the setup installs it, signed, with the driver beside it.
stage="$work/MemvaultSetup-$version.stage"
rm -rf "$work/zip"
mkdir -p "$work/zip/Memvault-$version"
cp -r "$stage/program/." "$work/zip/Memvault-$version/"
cp "$stage/driver/memvault.sys" "$work/zip/Memvault-$version/"
(cd "$work/zip" && zip -q -r -X "$out/Memvault-$version-program.zip" "Memvault-$version")
[ -n "${MEMVAULT_SIGN_PFX:-}" ] || cp "$work/test-cert/test-cert.cer" "$out/Memvault-test-signing.cer"

(cd "$out" && sha256sum -- * >SHA256SUMS)
echo "release: $out"
cat "$out/SHA256SUMS"

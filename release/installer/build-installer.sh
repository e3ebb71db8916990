#!/usr/bin/env bash
# Builds a signed setup from built trees: stages what ships, signs every Windows file in the
# stage, and runs makensis, which signs the setup and its uninstaller in turn.
#   build-installer.sh ARCH PROGRAM_DIR HOVANE_DLL MVCTL_EXE MEMVAULT_SYS VERSION OUT_SETUP
# ARCH x86 is the shipped setup (i686 programs); amd64 is the x86_64 twin that the Wine tests
# run where 32-bit programs cannot run. Beside OUT_SETUP it leaves the stage
# (<name>.stage/) and the signed uninstaller (<name>.uninstaller.exe). The certificate: see
# sign.sh; the test certificate lives in test-cert/ beside OUT_SETUP. MEMVAULT_SIGNED_DRIVER
# names a memvault.sys that Microsoft has signed (attestation): it ships as it is, unsigned by us.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
arch="$1" program_dir="$2" hovane="$3" mvctl="$4" sys="$5" version="$6" out="$7"
case "$arch" in x86|amd64) ;; *) echo "build-installer.sh: ARCH is x86 or amd64, not $arch" >&2; exit 2 ;; esac
for f in "$program_dir/Memvault.exe" "$program_dir/Revive.exe" "$program_dir/Kromalo.dll" \
         "$program_dir/resource" "$program_dir/LangFiles" "$program_dir/RAMDisk Manual/index.html" \
         "$hovane" "$mvctl" "$sys"; do
  [ -e "$f" ] || { echo "build-installer.sh: missing $f (build the win32 and win64 trees first)" >&2; exit 1; }
done
for tool in makensis osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "build-installer.sh: $tool is missing (scripts/ensure-deps.sh)" >&2; exit 1; }
done

mkdir -p "$(dirname "$out")"
out_dir="$(cd "$(dirname "$out")" && pwd)"
name="$(basename "$out" .exe)"
stage="$out_dir/$name.stage"
rm -rf "$stage"
mkdir -p "$stage/program" "$stage/driver"
cp -r "$program_dir/Memvault.exe" "$program_dir/Revive.exe" "$program_dir/Kromalo.dll" \
      "$program_dir/resource" "$program_dir/LangFiles" "$program_dir/RAMDisk Manual" "$stage/program/"
cp "$hovane" "$stage/program/Hovane.dll"
cp "$mvctl" "$stage/program/mvctl.exe"
if [ -n "${MEMVAULT_SIGNED_DRIVER:-}" ]; then
  [ -f "$MEMVAULT_SIGNED_DRIVER" ] || { echo "build-installer.sh: MEMVAULT_SIGNED_DRIVER=$MEMVAULT_SIGNED_DRIVER does not exist" >&2; exit 1; }
  cp "$MEMVAULT_SIGNED_DRIVER" "$stage/driver/memvault.sys"
else
  cp "$sys" "$stage/driver/memvault.sys"
fi

if [ -z "${MEMVAULT_SIGN_PFX:-}" ]; then
  export MEMVAULT_SIGN_DIR="$out_dir/test-cert"
  "$here/make-test-cert.sh" "$MEMVAULT_SIGN_DIR"
fi
while IFS= read -r -d '' pe; do
  "$here/sign.sh" "$pe"
done < <(find "$stage/program" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ -n "${MEMVAULT_SIGNED_DRIVER:-}" ] || "$here/sign.sh" "$stage/driver/memvault.sys"

rm -f "$out" "$out_dir/$name.uninstaller.exe"
IFS=. read -r major minor patch <<<"$version"
makensis -V2 -NOCD \
  "-DVERSION=$version" "-DVERSION4=$major.$minor.$patch.0" "-DARCH=$arch" "-DSTAGE=$stage" \
  "-DOUTFILE=$out" "-DSIGNER=$here/sign.sh" "-DUNINSTALLER_COPY=$out_dir/$name.uninstaller.exe" \
  "$here/Memvault.nsi"
echo "built $out"

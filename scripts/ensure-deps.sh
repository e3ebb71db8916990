#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine; quiet when all is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64
  ntfs-3g
  python3-cairo
  xvfb xdotool imagemagick x11-apps fonts-liberation
  nsis osslsigncode p7zip-full openssl zip
)
# wine32 runs the shipped i686 programs under WoW64. It comes from the i386 architecture; a
# machine that cannot have it still builds and tests, with the i686 tests reported skipped.
i386_packages=(wine32:i386)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_i386=()
for package in "${i386_packages[@]}"; do
  installed "$package" || missing_i386+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_i386[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing_i386[@]} -ne 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#missing_i386[@]} -ne 0 ]; then
  echo "Installing: ${missing_i386[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${missing_i386[@]}" >/dev/null ||
    echo "ensure-deps: ${missing_i386[*]} could not be installed; the i686 tests will be reported skipped" >&2
fi

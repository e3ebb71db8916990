#!/usr/bin/env bash
# The main job: builds the driver and the tools, then under Wine starts memvault.sys,
# creates a dynamic RAM disk and shows its volume facts, and has mvctl create, list,
# save, format and remove a RAM disk. First it shows the layout of the volume a RAM disk gets,
# formatted into an image file on the host by the driver's own formatter. Last, the setup:
# install, a RAM disk through the installed manager's window, uninstall.
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps.sh
cmake --preset host-release >/dev/null
cmake --build --preset host-release --target mvimage
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target memvault_sys driver_demo mvctl

echo
echo "== The volume a 64 MiB RAM disk gets (formatted on the host)"
image=build/host-release/ramdisk-64MiB.img
build/host-release/tools/mvimage/mvimage format "$image" 64MiB --layout
rm -f "$image"

echo
echo "== memvault.sys under Wine: a dynamic RAM disk and its volume"
driver/e2e/run-demo.sh build/win64 build/run-demo 128

echo
echo "== mvctl under Wine: create, list, save, format and remove a RAM disk"
tools/mvctl/demo.sh build/win64 build/run-mvctl

echo
echo "== The setup under Wine: install, a RAM disk through the installed manager's window, uninstall"
shipped="Memvault Revive Kromalo Hovane memvault_skin"
cmake --build --preset win64 --target $shipped mvctl memvault_sys
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target $shipped wow64_probe
cmake --preset host-debug >/dev/null
cmake --build --preset host-debug --target installer
version="$(sed -n 's/^project(Memvault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
status=build/run-i686/status
bash tools/wine/i686-probe.sh build/win32 "$status" >/dev/null
if [ "$(head -n1 "$status")" = available ]; then
  release/installer/run-demo.sh "build/host-debug/release/installer/MemvaultSetup-$version.exe" build/run-setup
else
  # The shipped setup is a 32-bit program; its twin is the same script over the x86_64 programs.
  echo "(this machine cannot run 32-bit programs: $(head -n1 "$status" | sed 's/^unavailable: //');"
  echo " the x86_64 twin of the setup, MemvaultSetup-$version-x86_64-twin.exe, runs instead)"
  release/installer/run-demo.sh "build/host-debug/release/installer/MemvaultSetup-$version-x86_64-twin.exe" build/run-setup
fi

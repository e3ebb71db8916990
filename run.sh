#!/usr/bin/env bash
# The main job: builds the driver and the tools, then under Wine starts memvault.sys,
# creates a dynamic RAM disk and shows its volume facts, and has mvctl create, list,
# save, format and remove a RAM disk. First it shows the layout of the volume a RAM disk gets,
# formatted into an image file on the host by the driver's own formatter.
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
echo "== Memvault.exe under Wine: the driver's service, the main window, a RAM disk made through it"
cmake --build --preset win64 --target Memvault memvault_sys mvctl
manager/app/run-demo.sh build/win64 build/run-app

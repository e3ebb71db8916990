#!/usr/bin/env bash
# The main job: builds everything and formats a RAM-disk volume into an image file, shows
# its layout and has the ntfs-3g tools read it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps.sh
cmake --preset host-release >/dev/null
cmake --build --preset host-release

image=build/host-release/ramdisk-64MiB.img
build/host-release/tools/mvimage/mvimage format "$image" 64MiB --layout
ntfsinfo -m "$image"
ntfsls -a "$image"

# The Windows side: memvault.sys and mvctl under Wine create, list, format and remove a RAM disk.
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target memvault_sys mvctl
tools/mvctl/demo.sh build/win64 build/host-release/mvctl-demo

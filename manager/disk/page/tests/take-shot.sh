#!/usr/bin/env bash
# The disk page with two RAM disks (a dynamic and a fixed one) in the real skin, for the README:
# runs disk_page_wine_tests.exe's picture test beside <build>/bin/resource under Wine on Xvfb.
#   take-shot.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR
set -euo pipefail
build="$(realpath "$1")"
work="$(realpath -m "$2")"
docs="$(realpath -m "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../../../.."
program="$work/program"
rm -rf "$program"
mkdir -p "$program" "$docs"
cp "$build/flat-skin/disk_page_wine_tests.exe" "$build/bin/Kromalo.dll" "$program/"
cp -r "$build/bin/resource" "$root/manager/LangFiles" "$program/"
"$root/scripts/wine-gui.sh" run --time-limit 120 "$work/gui" "$program/disk_page_wine_tests.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*' --gtest_brief=1
cp "$work/gui/disk-page.png" "$docs/disk-page.png"
rm -rf "$work/gui/prefix"
echo "== $docs/disk-page.png"

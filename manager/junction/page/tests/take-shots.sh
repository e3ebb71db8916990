#!/usr/bin/env bash
# The junction page with three moved folders, and with seven and its scroll bar, in the real
# skin, for the README.
#   take-shots.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
exec "$root/scripts/real-skin-shots.sh" "$1" "$2" "$3" junction_page_wine_tests.exe junction-page.png junction-page-scroll.png

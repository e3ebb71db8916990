#!/usr/bin/env bash
# The disk page with two RAM disks (a dynamic and a fixed one) in the real skin, for the README.
#   take-shot.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
exec "$root/scripts/real-skin-shots.sh" "$1" "$2" "$3" disk_page_wine_tests.exe disk-page.png

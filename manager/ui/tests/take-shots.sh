#!/usr/bin/env bash
# Screenshots of the list rows, a confirmation and a warning with the real skin, for the README.
#   take-shots.sh WIN64_BUILD_DIR WORKDIR DOCS_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
exec "$root/scripts/real-skin-shots.sh" "$1" "$2" "$3" ui_wine_tests.exe ui-rows.png ui-confirm.png ui-warning.png

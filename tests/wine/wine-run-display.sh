#!/usr/bin/env bash
# The emulator for test programs that open windows and draw: wine-run.sh inside a
# private Xvfb of its own (the tests run in parallel).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../e2e/lib.sh"
start_xvfb 1920x1080x24 || exit 1
trap stop_xvfb EXIT
"$here/wine-run.sh" "$@"

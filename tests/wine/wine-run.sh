#!/usr/bin/env bash
# CMake's cross-compiling emulator for the x86_64 test programs: runs one program in
# a throwaway copy of the template prefix and returns its exit status.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
prefix="$(wine_fresh_prefix)" || exit 1
trap 'wine_drop_prefix "$prefix"' EXIT
WINEPREFIX="$prefix" "$WINE64" "$@"

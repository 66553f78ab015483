#!/usr/bin/env bash
# Builds the installer and starts it under Wine. With a DISPLAY the window opens
# there; without one a private Xvfb is started, the first frame is saved to
# build/screenshots/welcome.png, the window is closed and the path is printed.
# Uses the project's own Wine prefix under build/, never the user's default one.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"

"$repo/scripts/install-deps.sh"
for preset in x64 x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
exe="$repo/build/dist/kestrune-setup-x64.exe"

source "$repo/tests/e2e/lib.sh"
prefix="$KESTRUNE_WINE_DIR/run-prefix"
if [ ! -f "$prefix/.ready" ]; then
  tpl="$(wine_template)"
  rm -rf "$prefix" && mkdir -p "$prefix" && cp -a "$tpl/." "$prefix/"
fi

if [ -n "${DISPLAY:-}" ]; then
  cd "$(dirname "$exe")"
  WINEPREFIX="$prefix" exec "$WINE64" "$exe"
fi

start_xvfb 1920x1080x24
trap 'stop_xvfb; WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
log="$(mktemp)"
start_installer "$exe" "$prefix" "$log"
title="INSTALADOR OFICIAL KESTRUNE-STUDIO"
wait_until 60 has_window "$title" || { echo "run.sh: the installer's window did not appear" >&2; cat "$log" >&2; exit 1; }
wait_until 30 first_frame_shown || true
shot="$(screenshot welcome)"
close_by_title_bar 1920
status="$(wait_exit "$log" 30)"
rm -f "$log" "$log.status"
echo "$shot"
[ "$status" = "0" ] || { echo "run.sh: the installer ended with status $status" >&2; exit 1; }

#!/usr/bin/env bash
# End-to-end tests of the real x86_64 installer under wine64 on a private Xvfb.
# Usage: tests/e2e/run.sh [path/to/kestrune-setup-x64.exe]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib.sh"

EXE="${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
TITLE="INSTALADOR OFICIAL KESTRUNE-STUDIO"
SCREEN_W=1920
SCREEN_H=1080
CAPTION=19 # Wine's own caption when it manages the window itself

[ -f "$EXE" ] && EXE="$(cd "$(dirname "$EXE")" && pwd)/$(basename "$EXE")"
if [ ! -f "$EXE" ]; then
  echo "e2e: no installer at $EXE" >&2
  fail "installer exists" "expected: $EXE"
  e2e_summary
  exit 1
fi

start_xvfb "${SCREEN_W}x${SCREEN_H}x24" || { fail "Xvfb starts"; e2e_summary; exit 1; }
PREFIX="$(wine_fresh_prefix)" || { fail "wine prefix"; e2e_summary; exit 1; }
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  wine_drop_prefix "$PREFIX"
  stop_xvfb
}
trap cleanup EXIT

# The share of the client area that looks like the picture `$1` stretched over it:
# a normalised RMSE between the screenshot and the picture, lower is closer.
picture_distance() {
  local shot="$1" picture="$2"
  convert "$shot" -crop "${SCREEN_W}x$((SCREEN_H - CAPTION))+0+$CAPTION" +repage -resize 480x265! -alpha off /tmp/e2e-client-$$.png
  convert "$picture" -background black -alpha remove -resize 480x265! /tmp/e2e-picture-$$.png
  compare -metric RMSE /tmp/e2e-client-$$.png /tmp/e2e-picture-$$.png null: 2>&1 | sed 's/.*(\(.*\))/\1/'
  rm -f /tmp/e2e-client-$$.png /tmp/e2e-picture-$$.png
}

# Not the clear colour or black: a frame with the picture has been presented.
first_frame_shown() {
  local rgb
  rgb="$(pixel_at 960 $((CAPTION + 600)))"
  [ -n "$rgb" ] && [ "$rgb" != "0 0 0" ] && [ "$rgb" != "12 12 12" ] && [ "$rgb" != "255 255 255" ]
}

echo "window and first screen"
start_installer "$EXE" "$PREFIX" /tmp/e2e-app-$$.out
if wait_until 60 has_window "$TITLE"; then pass "a window titled exactly \"$TITLE\" appears"; else fail "a window titled exactly \"$TITLE\" appears" "no such window within 60 s"; fi
WID="$(window_by_title "$TITLE")"
if [ -n "$WID" ]; then
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  # Maximized: the window (with its frame) covers the whole work area of the screen.
  if [ "$X" -le 0 ] && [ "$Y" -le 0 ] && [ $((X + WIDTH)) -ge "$SCREEN_W" ] && [ $((Y + HEIGHT)) -ge "$SCREEN_H" ]; then
    pass "the window is maximized over the ${SCREEN_W}x${SCREEN_H} screen"
  else
    fail "the window is maximized over the ${SCREEN_W}x${SCREEN_H} screen" "saw ${WIDTH}x${HEIGHT} at $X,$Y"
  fi
  if wait_until 30 first_frame_shown; then pass "the first frame is presented"; else fail "the first frame is presented" "pixel stayed $(pixel_at 960 $((CAPTION + 600)))"; fi
  shot="$(screenshot welcome)"
  d_icon="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/icon.jpg")"
  d_demoni="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/demoni.png")"
  d_image="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/image.png")"
  if awk -v a="$d_icon" -v b="$d_demoni" -v c="$d_image" 'BEGIN { exit !(a < 0.12 && a * 2 < b && a * 2 < c) }'; then
    pass "the Welcome screen shows the \"icon\" picture stretched over the window"
  else
    fail "the Welcome screen shows the \"icon\" picture stretched over the window" \
      "distance to icon $d_icon (want < 0.12 and under half of demoni $d_demoni and image $d_image); see $shot"
  fi

  xdotool key --window "$WID" alt+F4 2>/dev/null
  status="$(wait_exit /tmp/e2e-app-$$.out 30)"
  check_eq "closing the window ends the process with status 0" "0" "$status"
  APP_PID=""
fi
if [ -s /tmp/e2e-app-$$.out ] && grep -q "Error\|Failed" /tmp/e2e-app-$$.out; then
  fail "the installer writes no error" "$(head -c 400 /tmp/e2e-app-$$.out)"
fi
[ "$E2E_FAILED" -gt 0 ] && [ -s /tmp/e2e-app-$$.out ] && { echo "installer output:"; head -c 2000 /tmp/e2e-app-$$.out; }
rm -f /tmp/e2e-app-$$.out /tmp/e2e-app-$$.out.status

e2e_summary

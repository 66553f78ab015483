#!/usr/bin/env bash
# A screenshot of each of the screens of the real x86_64 installer under Wine
# on Xvfb, at a given display scale, with pixel probes of what each must show.
# Usage: [THEME=light] [SCREEN=WxH] tests/e2e/screens.sh DPI [path/to/kestrune-setup-x64-slow-program.exe]
#   DPI 96 is 100 %, 120 is 125 %, 144 is 150 %, 192 is 200 % (Wine's LogPixels).
#   THEME=light sets the user's light setting for apps; otherwise the prefix records
#   none, which means dark. SCREEN is the display's size, 1920x1080 unless given.
#   CPU=1 starts the installer with /CPU (on this 2-core machine, Mesa's software
#   OpenGL drawing 4K frames leaves the probes too little time to catch a screen).
#   OPENGL=1 has the test build take OpenGL although Mesa draws on the processor here
#   (where the installer itself leaves it to the CPU renderer), so that OpenGL's
#   screens are photographed too.
# The installer used carries a program padded with zeros, so that writing it keeps
# the Installing screen up long enough to be photographed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib.sh"

DPI="${1:-96}"
EXE="${2:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64-slow-program.exe}"
SCREEN="${SCREEN:-1920x1080}"
SCREEN_W="${SCREEN%x*}"
SCREEN_H="${SCREEN#*x}"
THEME="${THEME:-dark}"
PCT=$((DPI * 100 / 96))
SHOTS="screens-$PCT"
[ "$SCREEN" != 1920x1080 ] && SHOTS="screens-$SCREEN-$PCT"
[ "$THEME" = light ] && SHOTS="$SHOTS-light"
mkdir -p "$SCREENSHOTS/$SHOTS"
echo "the screens at $SCREEN, $PCT %, $THEME${CPU:+, drawn on the CPU}${OPENGL:+, drawn with OpenGL}"
# Checks read "at 1366x768, 125 %" off the usual screen.
[ "$SCREEN" != 1920x1080 ] && PCT="$SCREEN, $PCT"

e2e_begin "$EXE"
cleanup() {
  stop_job "${APP_PID:-}"
  wine_drop_prefix "$PREFIX"
  stop_xvfb
}
trap cleanup EXIT
PERSONALIZE='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
set_app_theme() { # 1 light, 0 dark
  WINEPREFIX="$PREFIX" "$WINE64" reg add "$PERSONALIZE" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
[ "$THEME" = light ] && set_app_theme 1
if [ "$DPI" != 96 ]; then
  WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1
  # The setting is read when the prefix's server starts again.
  WINEPREFIX="$PREFIX" wineserver -w
fi

shot() { screenshot "$SHOTS/$1"; }

# Wine draws the caption itself (no window manager): the client area starts below
# the last row of the active caption's blue.
CAPTION=0
find_caption() {
  local y
  for y in $(seq 0 80); do
    if [ "$(pixel_at 600 "$y")" != "50 150 250" ]; then
      [ "$y" -gt 5 ] && { CAPTION="$y"; return 0; }
      return 1
    fi
  done
  return 1
}

source "$here/layout.sh"
SCALE="$(awk -v d="$DPI" 'BEGIN { print d / 96 }')"
# A rectangle around a point, in pixels: X Y W H for count_colour.
box() { # X Y HALF_W HALF_H (points)
  local x y
  read -r x y <<<"$(at "$1" "$2")"
  awk -v x="$x" -v y="$y" -v s="$SCALE" -v hw="$3" -v hh="$4" 'BEGIN {
    printf "%d %d %d %d", x - hw * s, y - hh * s, 2 * hw * s, 2 * hh * s }'
}

button_fill() { # X Y R G B: pixels of that fill in a strip between the button's top edge and its text
  local bx by bw bh
  read -r bx by bw bh <<<"$(box "$1" "$2 - 18" 50 3)"
  count_colour "$bx" "$by" "$bw" "$bh" "$3" "$4" "$5" 3
}
strip_pixels() { # nine tenths of the strip sampled by button_fill
  awk -v s="$SCALE" 'BEGIN { printf "%d", int(100 * s) * int(6 * s) * 0.9 }'
}
button_ready() { # X Y: the button shows its hover fill
  [ "$(button_fill "$1" "$2" 90 90 90)" -ge "$(strip_pixels)" ]
}
press() { # X Y (points): point, wait for the hover fill, click
  local x y
  read -r x y <<<"$(at "$1" "$2")"
  xdotool mousemove "$x" "$y"
  if ! wait_until 10 button_ready "$1" "$2"; then
    xdotool mousemove_relative 1 1 mousemove "$x" "$y"
    wait_until 10 button_ready "$1" "$2" || return 1
  fi
  xdotool click 1
}
park_pointer() { xdotool mousemove 5 $((SCREEN_H - 5)); }

# Colour bands of the titles, the label of size S centred on 0.1 h + (S + 15) / 2 + OFFSET.
title_pixels() { # OFFSET SIZE R G B TOLERANCE
  local bx by bw bh
  read -r bx by bw bh <<<"$(box "$CENTRE" "0.1 * h + $1 + ($2 + 15) / 2" 450 "$2 / 3")"
  count_colour "$bx" "$by" "$bw" "$bh" "$3" "$4" "$5" "$6"
}
completed_shown() { [ "$(title_pixels 0 55 0 255 0 40)" -gt 300 ]; }
error_shown() { [ "$(title_pixels 0 24 255 255 0 40)" -gt 100 ]; }
cleaned_shown() { [ "$(title_pixels 0 65 250 100 100 40)" -gt 300 ]; }
confirm_shown() { [ "$(title_pixels 100 45 255 255 255 10)" -gt 300 ]; }
# The stock text field's fill: ImGui's dark frame colour over the darkened picture,
# or its opaque white in the light theme.
field_shows() { # R G B TOLERANCE
  local bx by bw bh
  read -r bx by bw bh <<<"$(box "$FOLDER_FIELD" "$CONF_ROW_Y" 250 8)"
  [ "$(count_colour "$bx" "$by" "$bw" "$bh" "$1" "$2" "$3" "$4")" -gt "$(awk -v s="$SCALE" 'BEGIN { printf "%d", 4000 * s * s }')" ]
}
dark_field() { field_shows 39 56 80 12; }
light_field() { field_shows 255 255 255 3; }
configure_shown() { if [ "$THEME" = light ]; then light_field; else dark_field; fi; }
welcome_shown() { [ "$(button_fill "$DESINSTALAR" "$COMENZAR_Y" 70 70 70)" -ge "$(strip_pixels)" ]; }

# Mean brightness (0..1) of a region of the last screenshot, and of the same region
# of a picture stretched over the client area.
region_mean() { # FILE X Y W H
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}
picture_region_mean() { # PICTURE X Y W H (screen pixels)
  convert "$1" -background black -alpha remove -resize "${SCREEN_W}x$((SCREEN_H - CAPTION))!" \
    -crop "$4x$5+$2+$(($3 - CAPTION))" +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}

type_folder() { # TEXT
  local x y
  read -r x y <<<"$(at "$FOLDER_FIELD" "$CONF_ROW_Y")"
  xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
  click_at "$x" "$y"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 100 "$1"
}

log=/tmp/e2e-screens-$$.out
DEMONI_MEAN=""
args=()
[ -n "${CPU:-}" ] && args=(/CPU)
if [ -n "${OPENGL:-}" ]; then export KESTRUNE_TEST_SOFTWARE_OPENGL=1; fi
start_installer "$EXE" "$PREFIX" "$log" "${args[@]}"
if ! wait_until 60 has_window "$TITLE" || ! wait_until 30 first_frame_shown || ! find_caption; then
  fail "the installer's window shows its first frame at $PCT %" "see $(shot start-failed); output: $(head -c 400 "$log")"
  e2e_summary
  exit 1
fi
park_pointer
DEMONI_MEAN="$(picture_region_mean "$KESTRUNE_REPO/assets/demoni.png" 40 $((SCREEN_H - 300)) 500 240)"

# Welcome: idle buttons show their own fills; a hovered one (90, 90, 90).
wait_until 20 welcome_shown
shot 1-welcome >/dev/null
seen="$(button_fill "$COMENZAR" "$COMENZAR_Y" 45 45 45)"
if [ "$seen" -ge "$(strip_pixels)" ]; then pass "Welcome at $PCT %: the idle primary button COMENZAR is (45, 45, 45)"; else fail "Welcome at $PCT %: the idle primary button COMENZAR is (45, 45, 45)" "$seen of $(strip_pixels) pixels; see $SCREENSHOTS/$SHOTS/1-welcome.png"; fi
read -r x y <<<"$(at "$DESINSTALAR" "$COMENZAR_Y")"
xdotool mousemove "$x" "$y"
if wait_until 10 button_ready "$DESINSTALAR" "$COMENZAR_Y"; then pass "Welcome at $PCT %: the hovered button DESINSTALAR is (90, 90, 90)"; else fail "Welcome at $PCT %: the hovered button DESINSTALAR is (90, 90, 90)" "see $(shot 1-welcome-hover)"; fi

# Configure, with its dark layer over the demoni picture.
press "$COMENZAR" "$COMENZAR_Y" || fail "COMENZAR at $PCT %" "never showed its hover fill"
park_pointer
if wait_until 20 configure_shown; then
  pass "COMENZAR shows Configure at $PCT %"
  sleep 0.3
  s="$(shot 2-configure)"
  # The lower left of the client area holds no widget: only picture, particles, layer.
  ry=$((SCREEN_H - 300))
  shot_mean="$(region_mean "$s" 40 "$ry" 500 240)"
  pic_mean="$DEMONI_MEAN"
  if awk -v a="$shot_mean" -v b="$pic_mean" 'BEGIN { exit !(b > 0.05 && a < 0.35 * b) }'; then
    pass "Configure at $PCT %: the dark layer darkens the picture (mean $shot_mean vs $pic_mean)"
  else
    fail "Configure at $PCT %: the dark layer darkens the picture" "screen mean $shot_mean, picture mean $pic_mean; see $s"
  fi
  if [ "$THEME" = dark ] && [ "$DPI" = 96 ]; then
    # The user switches apps to light and back while the installer runs: Windows
    # broadcasts WM_SETTINGCHANGE "ImmersiveColorSet" each time.
    broadcast="$KESTRUNE_REPO/build/x64/tests/windows/settings_broadcast.exe"
    set_app_theme 1
    WINEPREFIX="$PREFIX" "$WINE64" "$broadcast" >/dev/null 2>&1
    if wait_until 20 light_field; then
      shot 2-configure-switched-light >/dev/null
      set_app_theme 0
      WINEPREFIX="$PREFIX" "$WINE64" "$broadcast" >/dev/null 2>&1
      if wait_until 20 dark_field; then
        pass "Configure at $PCT %: the folder field follows the app theme when it changes (light, then dark)"
      else
        fail "Configure at $PCT %: the folder field follows the app theme when it changes" "stayed light; see $(shot 2-configure-switch-back-failed)"
      fi
    else
      fail "Configure at $PCT %: the folder field follows the app theme when it changes" "never turned light; see $(shot 2-configure-switch-failed)"
    fi
  fi
else
  fail "COMENZAR shows Configure at $PCT %" "see $(shot 2-configure-failed)"
fi

# Error: a folder on a drive that does not exist.
type_folder 'Q:\nada'
press "$INSTALAR" "$CONF_BUTTONS_Y" || fail "INSTALAR at $PCT %" "never showed its hover fill"
park_pointer
if wait_until 30 error_shown; then
  pass "Error at $PCT %: the message is yellow"
  shot 5-error >/dev/null
else
  fail "Error at $PCT %: the message is yellow" "see $(shot 5-error-failed)"
fi
# VOLVER sits below the message, which takes as many lines as the window needs:
# found by its idle fill, left of its caption.
read -r vx vy <<<"$(at "$CENTRE - 80" "$VOLVER_Y - 24")"
volver_row="$(run_middle "$vx" "$vy" 45 45 45 "$(awk -v s="$SCALE" 'BEGIN { printf "%d", 30 * s }')")"
if [ -n "$volver_row" ]; then
  # Across the button's left edge, from the dark layer through the 1.5-point border
  # (120, 120, 120) into the fill (45, 45, 45): a blend of those can be no brighter
  # than the border.
  read -r ex ey <<<"$(at "$CENTRE - 100" 0)"
  edge_max="$(brightest $((ex - 12)) "$volver_row" 24)"
  if [ "$edge_max" -le 124 ]; then
    pass "Error at $PCT %: VOLVER's edge has no rim brighter than its border"
  else
    fail "Error at $PCT %: VOLVER's edge has no rim brighter than its border" "brightest channel $edge_max (border 120) at row $volver_row; see $SCREENSHOTS/$SHOTS/5-error.png"
  fi
  VOLVER_AT_Y="$(awk -v r="$volver_row" -v c="$CAPTION" -v s="$SCALE" 'BEGIN { print (r - c) / s }')"
else
  fail "Error at $PCT %: VOLVER is drawn below the message" "see $(shot 5-error-no-volver)"
  VOLVER_AT_Y="$VOLVER_Y"
fi
press "$CENTRE" "$VOLVER_AT_Y" || fail "VOLVER at $PCT %" "never showed its hover fill"
park_pointer
wait_until 20 welcome_shown || fail "VOLVER returns to Welcome at $PCT %" "see $(shot volver-failed)"

# Installing, photographed while the padded program is being written, then Completed.
press "$COMENZAR" "$COMENZAR_Y"
wait_until 20 configure_shown
type_folder 'C:\Programas\K'
# One screenshot with a white title, no text field and the dark layer (Welcome has
# the title but no layer); that very picture is kept.
# Taken uncompressed (MIFF), since on a 4K screen writing and reading PNGs in the
# loop could outlast the install.
installing_shown() {
  local f="/tmp/e2e-installing-$$.miff" m
  # Quick looks at the screen first (a white title, no text field), then the picture.
  [ "$(title_pixels 0 50 255 255 255 10)" -gt 300 ] && ! configure_shown || return 1
  import -window root "$f" 2>/dev/null
  m="$(region_mean "$f" 40 $((SCREEN_H - 300)) 500 240)"
  COLOUR_SOURCE="$f"
  if [ "$(title_pixels 0 50 255 255 255 10)" -gt 300 ] && ! configure_shown &&
    awk -v a="$m" -v b="$DEMONI_MEAN" 'BEGIN { exit !(a < 0.35 * b) }'; then
    unset COLOUR_SOURCE
    convert "$f" "$SCREENSHOTS/$SHOTS/3-installing.png"
    rm -f "$f"
    return 0
  fi
  unset COLOUR_SOURCE
  rm -f "$f"
  return 1
}
press "$INSTALAR" "$CONF_BUTTONS_Y"
if wait_until 30 installing_shown; then
  pass "Installing at $PCT %: INSTALANDO… is shown while the program is written"
else
  fail "Installing at $PCT %: INSTALANDO… is shown while the program is written" "see $(shot 3-installing-missed)"
fi
park_pointer
if wait_until 120 completed_shown; then
  pass "Completed at $PCT %: the title is green"
  shot 4-completed >/dev/null
else
  fail "Completed at $PCT %: the title is green" "see $(shot 4-completed-failed); output: $(head -c 400 "$log")"
fi
close_by_title_bar "$SCREEN_W"
wait_exit "$log" 30 >/dev/null

# NewerInstalled: the same installer again once the entry names a newer version.
WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel.kestrune_studio' \
  /v DisplayVersion /t REG_SZ /d 1.0.999 /f >/dev/null 2>&1
start_installer "$EXE" "$PREFIX" "$log" "${args[@]}"
wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown
park_pointer
wait_until 20 welcome_shown
press "$COMENZAR" "$COMENZAR_Y"
park_pointer
wait_until 20 configure_shown
press "$INSTALAR" "$CONF_BUTTONS_Y"
park_pointer
# Its white title where ConfirmUninstall has its own.
if wait_until 60 confirm_shown; then
  pass "INSTALAR over a newer version shows NewerInstalled at $PCT %"
  shot 8-newer-installed >/dev/null
else
  fail "INSTALAR over a newer version shows NewerInstalled at $PCT %" "see $(shot 8-newer-installed-failed); output: $(head -c 400 "$log")"
fi
close_by_title_bar "$SCREEN_W"
wait_exit "$log" 30 >/dev/null

# ConfirmUninstall and Cleaned, in a second run.
start_installer "$EXE" "$PREFIX" "$log" "${args[@]}"
wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown
park_pointer
wait_until 20 welcome_shown
press "$DESINSTALAR" "$COMENZAR_Y"
park_pointer
if wait_until 20 confirm_shown; then pass "DESINSTALAR shows ConfirmUninstall at $PCT %"; shot 6-confirm-uninstall >/dev/null; else fail "DESINSTALAR shows ConfirmUninstall at $PCT %" "see $(shot 6-confirm-failed)"; fi
press "$SI" "$CONFIRM_Y"
park_pointer
if wait_until 60 cleaned_shown; then pass "Cleaned at $PCT %: SISTEMA LIMPIO in (250, 100, 100)"; shot 7-cleaned >/dev/null; else fail "Cleaned at $PCT %: SISTEMA LIMPIO in (250, 100, 100)" "see $(shot 7-cleaned-failed)"; fi
press "$CENTRE" "$CLEANED_Y"
check_eq "SALIR on Cleaned ends the installer with status 0 at $PCT %" "0" "$(wait_exit "$log" 30)"
APP_PID=""
# The screens above were drawn by the renderer the run was for.
if [ -n "${CPU:-}" ]; then want_renderer='CPU (/CPU)'; elif [ -n "${OPENGL:-}" ]; then want_renderer='OpenGL'; else want_renderer='CPU (OpenGL .* draws on the processor'; fi
expect "drawn by the renderer asked for at $PCT %: $want_renderer" --why '$(grep "^Renderer:" "$log")' -- \
  grep -q "^Renderer: $want_renderer" "$log"
rm -f "$log" "$log.status"

e2e_summary

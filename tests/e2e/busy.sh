#!/usr/bin/env bash
# A slow, busy machine and a window nobody looks at. The keyboard and paste flows run
# with every frame of the installer slowed to 400 ms (the test build's
# KESTRUNE_TEST_FRAME_DELAY_MS) while a processor hog keeps every core busy: one
# press is still one action. Then the window minimized through its caption's command
# and restored: it shows its whole frame again at once and answers the keyboard.
# Usage: tests/e2e/busy.sh [path/to/kestrune-setup-x64.exe]
# Ends with "busy: N passed, N failed, N skipped".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXE="$(realpath "${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}")"
WINDOW_COMMAND="$KESTRUNE_REPO/build/x64/tests/windows/window_command.exe"

start_xvfb || { echo "busy: 0 passed, 1 failed"; exit 1; }
new_user_prefix || { echo "busy: 0 passed, 1 failed"; exit 1; }
LOG="$(mktemp)"
HOGS=()
stop_hogs() {
  [ "${#HOGS[@]}" -gt 0 ] && stop_job "${HOGS[@]}"
  HOGS=()
}
cleanup() {
  stop_hogs
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
  wine_drop_prefix "$PREFIX"
  stop_xvfb
  rm -f "$LOG" "$LOG.status"
}
trap cleanup EXIT
cp "$WINDOW_COMMAND" "$PREFIX/drive_c/window_command.exe"

expect_screen() {
  if wait_until 60 on_screen "$2" && wait_until 30 focused "$3"; then
    pass "$1"
  else
    fail "$1" "see $(screenshot "busy-$2"); reader: $(reader | head -c 400)"
  fi
}
launch() {
  start_installer "$EXE" "$PREFIX" "$LOG" "$@"
  wait_until 90 has_window "$TITLE" && wait_until 60 first_frame_shown
}
# A press as a hand makes it: held a quarter of a second, so that it spans one or two
# of these frames (at 60 frames a second it stays under the 275 ms repeat delay).
press_key() { xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"; }
desktop="$PREFIX/drive_c/users/${USER:-$(id -un)}/Desktop"
folder='C:\users\Public\软件\星火'

echo "one press, one action: frames of 400 ms, every core busy"
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  HOGS+=($!)
done
KESTRUNE_TEST_FRAME_DELAY_MS=400 launch
expect_screen "Welcome opens with COMENZAR focused" "KESTRUNE-STUDIO" "COMENZAR"
press_key Return
expect_screen "one Return: Configure, the field focused" "CONFIGURACIÓN" "Directorio de Instalación"
# Another Return in that frame would have installed into the proposed folder.
check_eq "one Return moved one screen on: nothing installed" "" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
printf '%s' "$folder" | xclip -selection clipboard &
clip_pid=$!
# A click into the field to edit it, as a user pastes a folder.
click_widget "Directorio de Instalación"
xdotool key --delay 150 ctrl+a BackSpace
press_key ctrl+v
expect "one Ctrl+V pastes the folder once" --why 'reader: $(reader | grep -F "Directorio")' -- \
  wait_until 30 reader_shows "value \"$folder\""
stop_job "$clip_pid"
press_key Return
expect_screen "one Return in the field installs: Completed, ESCRITORIO focused" "¡INSTALACIÓN COMPLETADA!" "ESCRITORIO"
check_eq "the install went to the pasted folder, once" "$folder" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
# A second Return in that frame would have pressed the focused ESCRITORIO.
expect "the same Return did not also press ESCRITORIO: no shortcut" --why '$(ls "$desktop" 2>&1)' -- \
  test ! -e "$desktop/kestrune.lnk"
# The pointer was used (the click into the field), so the first Tab only shows where
# the focus is; each Tab after it moves it one widget on.
xdotool key --delay 150 Tab Tab Tab
expect_screen "Tab, Tab, Tab: SALIR focused (ring shown, two moves)" "¡INSTALACIÓN COMPLETADA!" "SALIR"
xdotool key shift+Tab
expect_screen "Shift+Tab: back to ABRIR APP" "¡INSTALACIÓN COMPLETADA!" "ABRIR APP"
xdotool key Tab
expect_screen "Tab: SALIR again" "¡INSTALACIÓN COMPLETADA!" "SALIR"
xdotool key Return
check_eq "Return on SALIR ends the installer with 0" 0 "$(wait_exit "$LOG" 60)"
stop_hogs

echo "minimized, then restored"
frames() { cat "$PREFIX/drive_c/frames.txt" 2>/dev/null | tr -dc '0-9' | grep . || echo 0; }
frames_past() { [ "$(frames)" -gt "$1" ]; }
for renderer in OpenGL CPU; do
  # A prefix and an X server of their own for each: after a window of one run was
  # minimized and restored, the next run's window never appeared on that X server
  # (Wine drawing its own caption there), whatever the prefix.
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
  wine_drop_prefix "$PREFIX"
  stop_xvfb
  start_xvfb || { fail "$renderer: a fresh X server"; continue; }
  PREFIX="$(wine_fresh_prefix)" || { fail "$renderer: a fresh prefix"; continue; }
  cp "$WINDOW_COMMAND" "$PREFIX/drive_c/window_command.exe"
  # The test build writes how many frames it presented to this file after each one.
  export KESTRUNE_TEST_FRAME_COUNT_FILE='C:\frames.txt'
  # OpenGL as a graphics card's driver would draw it: the test build takes Mesa's too.
  if [ "$renderer" = CPU ]; then launch /CPU; else KESTRUNE_TEST_SOFTWARE_OPENGL=1 launch; fi
  unset KESTRUNE_TEST_FRAME_COUNT_FILE
  expect_screen "$renderer: Welcome" "KESTRUNE-STUDIO" "COMENZAR"
  if ! WINEPREFIX="$PREFIX" timeout 60 "$WINE64" 'C:\window_command.exe' minimize "$TITLE" >/dev/null 2>&1; then
    fail "$renderer: the window minimizes from its caption's command"
  else
    pass "$renderer: the window minimizes from its caption's command"
    # While minimized the process waits for messages; it still answers them.
    expect "$renderer: minimized, the installer still answers a screen reader" -- wait_until 30 on_screen "KESTRUNE-STUDIO"
    # A frame under way when the window went may still end; then, for as long as we
    # look (three seconds, some 180 frames of a window on screen), none.
    sleep 1
    drawn_before="$(frames)"
    sleep 3
    drawn_after="$(frames)"
    if [ "$drawn_before" -gt 0 ] && [ "$drawn_before" = "$drawn_after" ]; then
      pass "$renderer: minimized, nothing is drawn (frame $drawn_before, 3 s later still)"
    else
      fail "$renderer: minimized, nothing is drawn (frame $drawn_before, 3 s later still)" "3 s later: frame $drawn_after"
    fi
    WINEPREFIX="$PREFIX" timeout 60 "$WINE64" 'C:\window_command.exe' restore "$TITLE" >/dev/null 2>&1
    expect "$renderer: restored, the window shows the picture" --why 'pixel $(pixel_at 960 619)' -- \
      wait_until 20 first_frame_shown
    screenshot "busy-restored-$renderer" >/dev/null
    # Wine keeps its own copy of a window's pixels and shows it again by itself, so the
    # picture alone proves nothing: the discs moving again are the installer drawing.
    expect "$renderer: restored, the discs move again" -- wait_until 20 animating 1
    expect "$renderer: restored, frames are presented again" --why 'frame $(frames)' -- \
      wait_until 20 frames_past "$drawn_after"
    activate_window
    xdotool key Return
    expect_screen "$renderer: restored, Return presses COMENZAR" "CONFIGURACIÓN" "Directorio de Instalación"
  fi
  xdotool key --window "$(window_by_title "$TITLE")" alt+F4
  check_eq "$renderer: the window closes with 0" 0 "$(wait_exit "$LOG" 30)"
  # The pass drew with the renderer it is named for (OpenGL takes over once restored).
  expect "$renderer: drawn by that renderer" --why '$(grep "^Renderer:" "$LOG")' -- grep -q "^Renderer: $renderer" "$LOG"
done

summary busy

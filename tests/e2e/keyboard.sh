#!/usr/bin/env bash
# A keyboard-only user, from the moment the window appears: no click at all in the
# whole run. Each flow is checked by the screen and the focused widget a screen
# reader reports, by the registry and by the files.
# Usage: tests/e2e/keyboard.sh [path/to/kestrune-setup-x64.exe]
# Ends with "keyboard: N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Absolute: the installer is started from its own folder.
EXE="$(realpath "${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}")"

start_xvfb || { echo "keyboard: 0 passed, 1 failed"; exit 1; }
new_user_prefix || { echo "keyboard: 0 passed, 1 failed"; exit 1; }
LOG="$(mktemp)"
cleanup() {
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
  wine_drop_prefix "$PREFIX"
  stop_xvfb
  rm -f "$LOG" "$LOG.status"
}
trap cleanup EXIT

# The screen whose title the reader hears, and the widget it says has the focus.
# expect_screen NAME TITLE FOCUSED: waits for the screen and its focused widget.
expect_screen() {
  if wait_until 40 on_screen "$2" && wait_until 10 focused "$3"; then
    pass "$1"
  else
    fail "$1" "see $(screenshot "keyboard-$2"); reader: $(reader | head -c 400)"
  fi
}
key() { xdotool key --delay 80 "$@"; sleep 0.3; }
launch() {
  start_installer "$EXE" "$PREFIX" "$LOG"
  wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown
}
proposed="C:\\users\\${USER:-$(id -un)}\\AppData\\Local\\Quorvel\\kestrune_studio"
proposed_unix="$PREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/Quorvel/kestrune_studio"

echo "install with keys alone"
launch
expect_screen "Welcome opens with COMENZAR focused" "KESTRUNE-STUDIO" "COMENZAR"
key Return
expect_screen "Return on the first frame presses COMENZAR: Configure, the field focused" "CONFIGURACIÓN" \
  "Directorio de Instalación"
key Return
expect_screen "Return in the field installs: Completed, ESCRITORIO focused" "¡INSTALACIÓN COMPLETADA!" "ESCRITORIO"
check_eq "the install records the proposed folder" "$proposed" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
if [ -f "$proposed_unix/kestrune.exe" ]; then pass "the program is installed"; else fail "the program is installed" "$(ls "$proposed_unix" 2>&1)"; fi
# Escape, then Tab twice: the keys are taken in order, so once the focus has moved
# to SALIR the Escape before it has been seen, and the screen is still Completed.
key Escape Tab Tab
expect_screen "Escape does nothing on Completed, and Tab moves the focus to SALIR" "¡INSTALACIÓN COMPLETADA!" "SALIR"
key Return
check_eq "Return on SALIR ends the installer with 0" 0 "$(wait_exit "$LOG" 30)"

echo "uninstall with keys alone"
launch
# As everywhere in the installer, the first Tab shows where the focus is (the ring
# appears on COMENZAR), the next moves it on.
key Tab Tab
expect_screen "Tab, Tab moves the focus to DESINSTALAR" "KESTRUNE-STUDIO" "DESINSTALAR"
key Return
expect_screen "Return shows the confirmation, SÍ, ELIMINAR focused" "¿ELIMINAR APLICACIÓN?" "SÍ, ELIMINAR"
key Escape
expect_screen "Escape on the confirmation is CANCELAR" "KESTRUNE-STUDIO" "COMENZAR"
key Tab Return
expect_screen "the confirmation again" "¿ELIMINAR APLICACIÓN?" "SÍ, ELIMINAR"
key Return
expect_screen "Return on SÍ, ELIMINAR uninstalls: Cleaned, SALIR focused" "SISTEMA LIMPIO" "SALIR"
check_eq "the install record is gone" "" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
if [ ! -e "$proposed_unix" ]; then pass "the install folder is gone"; else fail "the install folder is gone" "$(ls "$proposed_unix")"; fi
key space
check_eq "Space on SALIR ends the installer with 0" 0 "$(wait_exit "$LOG" 30)"

echo "an error and back, and the folder picker, with keys alone"
launch
key Return
expect_screen "Configure again" "CONFIGURACIÓN" "Directorio de Instalación"
# Tab leaves the field, Shift+Tab comes back into it for editing with its text selected.
key Tab shift+Tab
xdotool type --delay 80 'Q:\nada'
key Return
expect_screen "a folder on a drive that is not there ends on Error, VOLVER focused" "No se pudo crear la carpeta" "VOLVER"
key Escape
expect_screen "Escape on Error is VOLVER" "KESTRUNE-STUDIO" "COMENZAR"
key Return
expect_screen "Return on COMENZAR again" "CONFIGURACIÓN" "Directorio de Instalación"
key Escape
expect_screen "Escape on Configure is ATRÁS" "KESTRUNE-STUDIO" "COMENZAR"
key Return
key Tab
expect_screen "Tab moves the focus to the folder button" "CONFIGURACIÓN" "Elegir carpeta"
before="$(reader | grep -F 'field "Directorio de Instalación"')"
key Return
# The picker is a window of its own, its name box focused: a folder typed there and
# Return take that folder.
if wait_until 30 sh -c "xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname \"\$w\"; done | grep -vxF '$TITLE' | grep -q ."; then
  pass "Return on the folder button opens the folder picker"
  # Typing waits for the picker to have the keyboard (the X input focus).
  wait_until 20 sh -c 'name="$(xdotool getwindowfocus getwindowname 2>/dev/null)"; [ -n "$name" ] && [ "$name" != "$1" ]' _ "$TITLE"
  xdotool type --delay 80 'C:\windows'
  key Return
  if wait_until 20 sh -c "! xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname \"\$w\"; done | grep -vxF '$TITLE' | grep -q ." &&
    wait_until 10 focused "Elegir carpeta"; then
    after="$(reader | grep -F 'field "Directorio de Instalación"')"
    if printf '%s' "$after" | grep -qF 'value "C:\windows"'; then
      pass "a folder typed in the picker and Return: the field shows it"
    else
      fail "a folder typed in the picker and Return: the field shows it" "before: $before after: $after; see $(screenshot keyboard-picker)"
    fi
  else
    fail "the picker closes with Return and the focus is back on the folder button" "see $(screenshot keyboard-picker-open)"
  fi
else
  fail "Return on the folder button opens the folder picker" "see $(screenshot keyboard-no-picker)"
fi
key Escape
expect_screen "Escape after the picker is still ATRÁS" "KESTRUNE-STUDIO" "COMENZAR"
xdotool key --window "$(window_by_title "$TITLE")" alt+F4
check_eq "the window closes with 0" 0 "$(wait_exit "$LOG" 30)"

summary keyboard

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

e2e_begin "$EXE"
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  if [ -n "${KEEP_PREFIX:-}" ]; then WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null; echo "prefix kept: $PREFIX"; else wine_drop_prefix "$PREFIX"; fi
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
  # The picture must settle within a deadline (Wine may show a frame or two at the
  # default size before the maximized one).
  icon_matches() {
    shot="$(screenshot welcome)"
    d_icon="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/icon.jpg")"
    d_demoni="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/demoni.png")"
    d_image="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/image.png")"
    awk -v a="$d_icon" -v b="$d_demoni" -v c="$d_image" 'BEGIN { exit !(a < 0.12 && a * 2 < b && a * 2 < c) }'
  }
  if wait_until 15 icon_matches; then
    pass "the Welcome screen shows the \"icon\" picture stretched over the window"
  else
    fail "the Welcome screen shows the \"icon\" picture stretched over the window" \
      "distance to icon $d_icon (want < 0.12 and under half of demoni $d_demoni and image $d_image); see $shot"
  fi

  close_by_title_bar "$SCREEN_W"
  status="$(wait_exit /tmp/e2e-app-$$.out 30)"
  check_eq "closing the window with its title-bar button ends the process with status 0" "0" "$status"
  APP_PID=""
fi
if [ -s /tmp/e2e-app-$$.out ] && grep -q "Error\|Failed" /tmp/e2e-app-$$.out; then
  fail "the installer writes no error" "$(head -c 400 /tmp/e2e-app-$$.out)"
fi

# Where the layout puts things in the maximized client area, in screen pixels, at 100 %.
source "$here/layout.sh"
SCALE=1
COMENZAR_AT="$(at "$COMENZAR" "$COMENZAR_Y")"
INSTALAR_AT="$(at "$INSTALAR" "$CONF_BUTTONS_Y")"
FOLDER_FIELD_AT="$(at "$FOLDER_FIELD" "$CONF_ROW_Y")"
FOLDER_BUTTON_AT="$(at "$FOLDER_BUTTON" "$CONF_ROW_Y")"
# The Completed title's band, 55 points of green text centred 35 points below 0.1 H.
completed_shown() { [ "$(count_colour 560 "$(at_y '0.1 * h + 15')" 800 40 0 255 0 60)" -gt 200 ]; }

# The folder field's stock fill (ImGui's FrameBg over the darkened picture).
configure_shown() {
  local fx fy
  read -r fx fy <<<"$FOLDER_FIELD_AT"
  [ "$(count_colour $((fx - 270)) $((fy - 12)) 520 24 39 56 80 12)" -gt 7000 ]
}

RUN_ARGS=()
run_to_completed() { # LOG [FOLDER]; the installer's arguments in RUN_ARGS
  start_installer "$EXE" "$PREFIX" "$1" "${RUN_ARGS[@]}"
  STEP="window"; wait_until 60 has_window "$TITLE" || return 1
  STEP="first frame"; wait_until 30 first_frame_shown || return 1
  STEP="COMENZAR"; press_button $COMENZAR_AT || return 1
  # The Configure screen is up once its text field's fill covers the field.
  STEP="Configure"; wait_until 20 configure_shown || return 1
  if [ -n "${2:-}" ]; then
    # Keys go to the X window with the input focus, which nothing else manages here.
    xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
    click_at $FOLDER_FIELD_AT
    xdotool key ctrl+a BackSpace
    xdotool type --delay 120 "$2"
  fi
  STEP="INSTALAR"; press_button $INSTALAR_AT || return 1
  STEP="Completed"; wait_until 60 completed_shown
}

close_installer() { # LOG
  close_by_title_bar "$SCREEN_W"
  wait_exit "$1" 30 >/dev/null
}

echo "install"
log=/tmp/e2e-install-$$.out
CHOSEN="C:\\Mis Programas\\Apps de O'Neil"
if run_to_completed "$log" "$CHOSEN"; then pass "COMENZAR, a typed folder and INSTALAR end on the Completed screen"; else fail "COMENZAR, a typed folder and INSTALAR end on the Completed screen" "see $(screenshot install-failed); step: $STEP; exit status: $(cat "$log.status" 2>/dev/null); installer output: $(head -c 600 "$log")"; fi
screenshot completed >/dev/null
close_installer "$log"
installed="$PREFIX/drive_c/Mis Programas/Apps de O'Neil/kestrune.exe"
if cmp -s "$installed" "$KESTRUNE_REPO/build/x64/sample_app/kestrune.exe"; then
  pass "the installed kestrune.exe is byte-identical to the carried program"
else
  fail "the installed kestrune.exe is byte-identical to the carried program" "$(ls -l "$installed" 2>&1)"
fi
check_eq "InstallDir records the typed folder" "$CHOSEN" "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
check_eq "the open command runs the installed program" "\"$CHOSEN\\kestrune.exe\" \"%1\"" \
  "$(reg_text "$PREFIX" 'Software\Classes\KESTRUNE.STUDIO.File\shell\open\command' @)"
check_eq "\".sid\" names the file type" "KESTRUNE.STUDIO.File" "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"

echo "a second start proposes the recorded folder"
rm -f "$installed"
if run_to_completed "$log"; then pass "the second install ends on the Completed screen"; else fail "the second install ends on the Completed screen" "see $(screenshot second-install-failed)"; fi
close_installer "$log"
if [ -f "$installed" ]; then pass "the second install went to the recorded folder"; else fail "the second install went to the recorded folder" "no $installed"; fi
rm -f "$log" "$log.status"

echo "opening a .sid file through the shell"
sid="$PREFIX/drive_c/Música/tema.sid"
mkdir -p "$(dirname "$sid")"
printf 'PSID' >"$sid"
# Wine does not merge HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does
# (Wine bug 14771), so the test mirrors the installer's per-user records, exactly as
# written, into HKLM\Software\Classes before asking the shell to open the file.
mirror_classes() {
  local key="$1" unix_file win_file
  unix_file="$(mktemp --suffix=.reg)"
  win_file="$(WINEPREFIX="$PREFIX" winepath -w "$unix_file" 2>/dev/null)"
  WINEPREFIX="$PREFIX" "$WINE64" reg export "HKCU\\Software\\Classes\\$key" "$win_file" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$unix_file" | sed 's/HKEY_CURRENT_USER/HKEY_LOCAL_MACHINE/' |
    iconv -f UTF-8 -t UTF-16LE >"$unix_file.m" && mv "$unix_file.m" "$unix_file"
  WINEPREFIX="$PREFIX" "$WINE64" reg import "$win_file" >/dev/null 2>&1
  rm -f "$unix_file"
}
mirror_classes KESTRUNE.STUDIO.File
mirror_classes .sid
sample_log="$PREFIX/drive_c/kestrune-sample.log"
rm -f "$sample_log"
# Its output goes to a file: the program it starts inherits it and keeps running.
( cd "$PREFIX/drive_c" && KESTRUNE_SAMPLE_LOG='C:\kestrune-sample.log' WINEPREFIX="$PREFIX" "$WINE64" start 'C:\Música\tema.sid' >/tmp/e2e-start-$$.out 2>&1 )
start_out="$(head -c 400 /tmp/e2e-start-$$.out)"
rm -f /tmp/e2e-start-$$.out
if wait_until 30 test -s "$sample_log"; then
  logged="$(tr -d '\r' <"$sample_log" | head -n1)"
  check_eq "the installed program receives the opened file's path" "\"$CHOSEN\\kestrune.exe\" \"C:\\Música\\tema.sid\"" "$logged"
else
  fail "the installed program receives the opened file's path" \
    "the sample program wrote no log; start said: $start_out; HKLM .sid: $(WINEPREFIX="$PREFIX" "$WINE64" reg query 'HKLM\Software\Classes\.sid' 2>&1 | tr -d '\r' | tr '\n' ' ')"
fi
if wait_until 20 has_window "KESTRUNE-STUDIO"; then
  pass "the installed program's window opens on the file"
  screenshot sample-opened >/dev/null
else
  fail "the installed program's window opens on the file"
fi
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1

echo "desktop shortcut, opening the program, SALIR"
# The system PowerShell of the prefix is a test double that records its arguments.
ps_dir="$PREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0"
mkdir -p "$ps_dir"
cp "$KESTRUNE_REPO/build/x64/tests/windows/powershell_double.exe" "$ps_dir/powershell.exe"
ps_log="$PREFIX/drive_c/powershell.log"
rm -f "$ps_log" "$sample_log"
export KESTRUNE_POWERSHELL_LOG='C:\powershell.log' KESTRUNE_SAMPLE_LOG='C:\kestrune-sample.log'
log=/tmp/e2e-completed-$$.out
if run_to_completed "$log"; then
  press_button $(at "$ESCRITORIO" "$COMPLETED_Y")
  if wait_until 60 test -s "$ps_log"; then
    program="$CHOSEN\\kestrune.exe"
    script="\$s=(New-Object -ComObject WScript.Shell).CreateShortcut(\"\$([Environment]::GetFolderPath('Desktop'))\\kestrune.lnk\"); \$s.TargetPath='${program//\'/\'\'}'; \$s.Save()"
    check_eq "ESCRITORIO runs the system PowerShell with the three arguments" \
      "$(printf 'argc=3\n-NoProfile\n-Command\n%s\n--' "$script")" "$(tr -d '\r' <"$ps_log")"
  else
    fail "ESCRITORIO runs the system PowerShell with the three arguments" "the double wrote nothing"
  fi
  # The shortcut blocks the window until PowerShell has ended.
  wait_until 60 animating || fail "the installer draws again after ESCRITORIO"
  activate_window "$SCREEN_H"
  press_button $(at "$ABRIR_APP" "$COMPLETED_Y")
  if wait_until 30 has_window "KESTRUNE-STUDIO"; then pass "ABRIR APP opens the installed program's window"; else fail "ABRIR APP opens the installed program's window" "sample log: $(cat "$sample_log" 2>&1); windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"; fi
  screenshot completed-with-program >/dev/null
  activate_window "$SCREEN_H"
  press_button $(at "$SALIR" "$COMPLETED_Y")
  check_eq "SALIR ends the installer with status 0" "0" "$(wait_exit "$log" 30)"
  if has_window "KESTRUNE-STUDIO"; then pass "the opened program keeps running after SALIR"; else fail "the opened program keeps running after SALIR"; fi
else
  fail "a third install reaches the Completed screen" "step: $STEP; see $(screenshot third-install-failed); exit status: $(cat "$log.status" 2>/dev/null); output: $(head -c 600 "$log")"
fi
unset KESTRUNE_POWERSHELL_LOG KESTRUNE_SAMPLE_LOG
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
rm -f "$log" "$log.status"

echo "uninstall"
log=/tmp/e2e-uninstall-$$.out
cleaned_shown() { [ "$(count_colour 560 "$(at_y '0.1 * h + 20')" 800 40 250 100 100 40)" -gt 200 ]; }
start_installer "$EXE" "$PREFIX" "$log"
if wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown &&
   press_button $(at "$DESINSTALAR" "$COMENZAR_Y") &&
   press_button $(at "$SI" "$CONFIRM_Y") &&
   wait_until 60 cleaned_shown; then
  pass "DESINSTALAR and SÍ, ELIMINAR end on SISTEMA LIMPIO"
else
  fail "DESINSTALAR and SÍ, ELIMINAR end on SISTEMA LIMPIO" "see $(screenshot uninstall-failed)"
fi
screenshot cleaned >/dev/null
check_eq "the install record is gone" "" "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
check_eq "\".sid\" no longer names the file type" "" "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"
if [ ! -e "$(dirname "$installed")" ]; then pass "the emptied install folder is gone"; else fail "the emptied install folder is gone" "$(ls -la "$(dirname "$installed")" 2>&1)"; fi
if [ -f "$sid" ]; then pass "the user's own files stay"; else fail "the user's own files stay"; fi
press_button $(at "$CENTRE" "$CLEANED_Y")
check_eq "SALIR on SISTEMA LIMPIO ends the installer with status 0" "0" "$(wait_exit "$log" 30)"
rm -f "$log" "$log.status"

echo "other scripts"
# Windows ships a face for each script; the prefix gets Debian's Chinese and Arabic
# ones in its fonts folder. A folder in those scripts is pasted into the field, as
# typing them under Xvfb loses characters.
fonts_dir="$PREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts_dir"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf "$fonts_dir/"
SCRIPT_FOLDER='C:\中文文件夹\مرحبا'
log=/tmp/e2e-scripts-$$.out
start_installer "$EXE" "$PREFIX" "$log"
if wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown && press_button $COMENZAR_AT &&
   wait_until 20 configure_shown; then
  printf '%s' "$SCRIPT_FOLDER" | xclip -selection clipboard &
  clip_pid=$!
  xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
  click_at $FOLDER_FIELD_AT
  xdotool key ctrl+a BackSpace ctrl+v
  # The glyphs are looked for between frames once the text is drawn; a moment later
  # the field shows them (see the screenshot).
  sleep 2
  screenshot other-scripts-configure >/dev/null
  kill "$clip_pid" 2>/dev/null
  if press_button $INSTALAR_AT && wait_until 60 completed_shown; then
    check_eq "a pasted Chinese and Arabic folder is installed to and recorded exactly" "$SCRIPT_FOLDER" \
      "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
  else
    fail "a pasted Chinese and Arabic folder is installed to and recorded exactly" "see $(screenshot other-scripts-failed)"
  fi
else
  fail "the Configure screen comes up for other scripts" "see $(screenshot other-scripts-start-failed)"
fi
close_by_title_bar "$SCREEN_W"
wait_exit "$log" 30 >/dev/null
rm -f "$log" "$log.status"

echo "folder picker"
log=/tmp/e2e-picker-$$.out
picker_open() { has_window "Select Folder"; }
start_installer "$EXE" "$PREFIX" "$log"
if wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown && press_button $COMENZAR_AT &&
   wait_until 20 configure_shown; then
  click_at $FOLDER_BUTTON_AT
  if wait_until 30 picker_open; then
    pass "the folder button opens the native folder picker"
    screenshot folder-picker >/dev/null
    xdotool key Escape
    if wait_until 20 bash -c "! xdotool search --onlyvisible --name '^Select Folder\$' >/dev/null 2>&1" && wait_until 20 animating; then
      pass "cancelling the picker returns to the installer"
    else
      fail "cancelling the picker returns to the installer"
    fi
    # A chosen folder is taken as it is, with nothing appended.
    click_at $FOLDER_BUTTON_AT
    if wait_until 30 picker_open && xdotool type --delay 40 'C:\users' && xdotool key Return &&
      wait_until 20 bash -c "! xdotool search --onlyvisible --name '^Select Folder\$' >/dev/null 2>&1"; then
      pass "a folder typed into the picker closes it"
    else
      fail "a folder typed into the picker closes it"
    fi
    activate_window "$SCREEN_H"
    press_button $INSTALAR_AT && wait_until 60 completed_shown
    if [ -f "$PREFIX/drive_c/users/kestrune.exe" ]; then pass "the picked folder is the install folder, nothing appended"
    else fail "the picked folder is the install folder, nothing appended" "see $(screenshot picker-install-failed)"; fi
  else
    fail "the folder button opens the native folder picker" "see $(screenshot picker-missing)"
  fi
else
  fail "the Configure screen comes up for the picker" "step: $STEP"
fi
close_by_title_bar "$SCREEN_W"
wait_exit "$log" 30 >/dev/null
rm -f "$log" "$log.status"

echo "silent runs and the Installed-apps entry"
# As a deployment tool runs it: from a downloads folder, no window, the folder after
# /D= unquoted (Wine quotes an argument with spaces whole, which the installer takes too).
dl="$PREFIX/drive_c/users/Public/Descargas"
mkdir -p "$dl"
cp "$EXE" "$dl/kestrune-setup.exe"
silent() { (cd "$dl" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\users\Public\Descargas\kestrune-setup.exe' "$@" >/dev/null 2>&1); echo $?; }
ENTRY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel.kestrune_studio'
SILENT_DIR='C:\Programas Silenciosos\KS'
silent_unix="$PREFIX/drive_c/Programas Silenciosos/KS"
check_eq "/S /D= installs without a window and ends with 0" 0 "$(silent /S '/LOG=C:\silent.log' "/D=$SILENT_DIR")"
check_eq "the silent install records its folder" "$SILENT_DIR" "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
if [ -f "$silent_unix/kestrune.exe" ] && [ -f "$silent_unix/kestrune_setup.exe" ]; then pass "the program and the installer's copy are in the folder"; else fail "the program and the installer's copy are in the folder" "$(ls "$silent_unix" 2>&1)"; fi
quiet="$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)"
check_eq "the entry's quiet uninstall starts the copy, quoted" "\"$SILENT_DIR\\kestrune_setup.exe\" /S /UNINSTALL" "$quiet"
if grep -q "instalación: terminada" "$PREFIX/drive_c/silent.log" 2>/dev/null; then pass "/LOG= has a line per step"; else fail "/LOG= has a line per step" "$(cat "$PREFIX/drive_c/silent.log" 2>&1)"; fi
check_eq "a silent reinstall ends with 0" 0 "$(silent /S "/D=$SILENT_DIR")"
check_eq "an unknown switch is refused with 5, without a window" 5 "$(silent /S /X)"

# The downloaded installer is gone; the entry's command, as stored, still uninstalls.
rm -f "$dl/kestrune-setup.exe"
program="$(printf '%s' "$quiet" | sed -n 's/^"\([^"]*\)" .*/\1/p')"
arguments="$(printf '%s' "$quiet" | sed -n 's/^"[^"]*" //p')"
# shellcheck disable=SC2086 # the stored arguments, split as Windows splits them
quiet_status="$(cd "$PREFIX/drive_c" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" "$program" $arguments >/dev/null 2>&1; echo $?)"
check_eq "the quiet uninstall string, run as stored, ends with 0" 0 "$quiet_status"
# The running copy stepped aside into a private temporary folder; the copy that
# finishes the job deletes it, the folder and goes itself.
leftovers() { find "$PREFIX/drive_c/users" -maxdepth 7 -name 'kestrune-*' 2>/dev/null; }
no_leftovers() { [ -z "$(leftovers)" ] && [ ! -e "$silent_unix" ]; }
if wait_until 30 no_leftovers; then
  pass "the folder, the temporary folder and every copy of the installer are gone"
else
  fail "the folder, the temporary folder and every copy of the installer are gone" "left: $(leftovers) $(ls -d "$silent_unix" 2>/dev/null)"
fi
check_eq "the install record is gone after the quiet uninstall" "" "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
check_eq "the Installed-apps entry is gone" "" "$(reg_text "$PREFIX" "$ENTRY" DisplayName)"
check_eq "\".sid\" no longer names the file type after the quiet uninstall" "" "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1

echo "planted DLLs"
# An installer is run from a Downloads folder with other files in it. Copies of a
# DLL that records its loading, under names of libraries the installer or the
# system loads for it, lie beside the installer and in the current folder (the same
# one here); none may ever be loaded, through the whole run and the folder picker.
downloads="$PREFIX/drive_c/users/Public/Downloads"
mkdir -p "$downloads"
cp "$EXE" "$downloads/"
# Not version or imm32: Wine's own advapi32 and user32 import them while the process
# starts, before any code of the installer runs (on Windows imm32 is a KnownDLL and
# no KnownDLL imports version.dll); the PE check keeps our own imports to KnownDLLs.
# Not msimg32: while the folder picker is open, Wine resolves it as a dependency of
# its shell libraries through a search that includes the installer's folder, and
# the override below makes Wine pass over its own system32 files (on Windows the
# real system32 copy is found there first).
planted_names=(opengl32 dwmapi uxtheme winmm dbghelp shcore propsys comctl32 cryptbase
  profapi textshaping dxgi d3d9 glu32 ddraw windowscodecs explorerframe)
# Wine prefers its own builtin library for a name it implements, wherever a native
# one lies; Windows takes the first file the search finds. Asking Wine to prefer
# native copies makes its search the one that decides, as on Windows.
for name in "${planted_names[@]}"; do
  cp "$KESTRUNE_REPO/build/x64/tests/windows/planted.dll" "$downloads/$name.dll"
  WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Software\Wine\DllOverrides' /v "$name" /t REG_SZ /d native,builtin /f >/dev/null 2>&1
done
planted_log="$PREFIX/drive_c/planted.log"
rm -f "$planted_log"
export KESTRUNE_PLANTED_DLL_LOG='C:\planted.log'
log=/tmp/e2e-planted-$$.out
start_installer "$downloads/$(basename "$EXE")" "$PREFIX" "$log"
if wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown; then
  pass "the installer starts with ${#planted_names[@]} planted DLLs beside it"
  if press_button $COMENZAR_AT && wait_until 20 configure_shown; then
    click_at $FOLDER_BUTTON_AT
    if wait_until 30 picker_open; then
      xdotool key Escape
      wait_until 20 bash -c "! xdotool search --onlyvisible --name '^Select Folder\$' >/dev/null 2>&1"
    fi
  fi
else
  fail "the installer starts with ${#planted_names[@]} planted DLLs beside it" "see $(screenshot planted-start-failed); output: $(head -c 400 "$log")"
fi
close_by_title_bar "$SCREEN_W"
wait_exit "$log" 30 >/dev/null
if [ -e "$planted_log" ]; then
  fail "no planted DLL is loaded" "loaded: $(iconv -f UTF-16LE -t UTF-8 "$planted_log" 2>/dev/null | tr '\n' ' ')"
else
  pass "no planted DLL is loaded (checked names: ${planted_names[*]})"
fi
unset KESTRUNE_PLANTED_DLL_LOG
rm -f "$log" "$log.status"

echo "older graphics"
# What Windows offers without a GPU driver (virtual machines, some Remote Desktop
# sessions: OpenGL 1.1) and on older Intel and VM drivers (OpenGL 2.1, GLSL 1.20), as
# Mesa emulates them for one process, and the CPU renderer asked for: each walks
# Welcome -> Configure -> install -> Completed with the same probes.
older_graphics() { # NAME GL_VERSION GLSL_VERSION WANT_RENDERER [ARGS...]
  local name="$1" gl="$2" glsl="$3" want="$4" log="/tmp/e2e-gl-$$.out"
  shift 4
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
  RUN_ARGS=("$@")
  if [ -n "$gl" ]; then export MESA_GL_VERSION_OVERRIDE="$gl"; fi
  if [ -n "$glsl" ]; then export MESA_GLSL_VERSION_OVERRIDE="$glsl"; fi
  if run_to_completed "$log"; then
    pass "$name: Welcome, Configure, install, Completed"
  else
    fail "$name: Welcome, Configure, install, Completed" "see $(screenshot "gl-$gl-failed"); step: $STEP; output: $(head -c 600 "$log")"
  fi
  unset MESA_GL_VERSION_OVERRIDE MESA_GLSL_VERSION_OVERRIDE
  RUN_ARGS=()
  close_installer "$log"
  if [ "$want" = CPU ]; then
    if grep -q "^Renderer: CPU" "$log"; then pass "$name: drawn on the CPU"; else fail "$name: drawn on the CPU" "$(head -c 400 "$log")"; fi
  else
    if grep -q "^Renderer: CPU" "$log"; then fail "$name: drawn with OpenGL" "$(head -c 400 "$log")"; else pass "$name: drawn with OpenGL"; fi
  fi
  rm -f "$log" "$log.status"
}
older_graphics "OpenGL 1.1" 1.1 "" CPU
older_graphics "OpenGL 2.1, GLSL 1.20" 2.1 120 GL
older_graphics "/CPU" "" "" CPU /CPU

echo "a screen reader"
# Our client program asks the installer's window for its accessible object from
# another process, as Narrator or NVDA do, and prints one line per child. The whole
# install is done through it, without a click; the Error screen is read too.
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
READER_PREFIX="$(wine_fresh_prefix)"
client="$KESTRUNE_REPO/build/x64/tests/windows/a11y_client.exe"
reader() { WINEPREFIX="$READER_PREFIX" timeout 30 "$WINE64" "$client" "$@" 2>/dev/null | tr -d '\r'; }
reader_shows() { reader | grep -qF "$1"; }
# Started, painted, and reachable by the reader on Welcome.
reader_ready() {
  wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown && wait_until 20 reader_shows 'button "COMENZAR"'
}
# announced NAME EVENTS LINE...: passes NAME when every LINE (a whole-line pattern)
# is among the reader's EVENTS.
announced() {
  local name="$1" events="$2" line
  shift 2
  for line in "$@"; do
    if ! printf '%s\n' "$events" | grep -qx -- "$line"; then
      fail "$name" "events: $events"
      return
    fi
  done
  pass "$name"
}
proposed="C:\\users\\${USER:-$(id -un)}\\AppData\\Local\\Quorvel\\kestrune_studio"
log=/tmp/e2e-reader-$$.out
PREFIX_SAVED="$PREFIX"
PREFIX="$READER_PREFIX"
start_installer "$EXE" "$PREFIX" "$log"
if reader_ready; then
  check_eq "Welcome as a reader hears it" 'client "INSTALADOR OFICIAL KESTRUNE-STUDIO" "KESTRUNE-STUDIO" 5 children
text "KESTRUNE-STUDIO" readonly placed
text "Beta 1.0.10 - Instalador Oficial" readonly placed
text "By Vannot" readonly placed
button "COMENZAR" action "Presionar" focusable,focused placed
button "DESINSTALAR" action "Presionar" focusable placed' "$(reader)"
  announced "the new screen's title and the focused field are announced" \
    "$(reader --press COMENZAR --events 2000 | grep '^event ')" \
    'event show "CONFIGURACIÓN"' 'event focus "Directorio de Instalación"'
  if wait_until 20 configure_shown && wait_until 10 reader_shows 'field "Directorio de Instalación"'; then
    check_eq "Configure as a reader hears it: the field's value is the proposed folder" "client \"INSTALADOR OFICIAL KESTRUNE-STUDIO\" \"CONFIGURACIÓN\" 6 children
text \"CONFIGURACIÓN\" readonly placed
text \"Directorio de Instalación:\" readonly placed
field \"Directorio de Instalación\" value \"$proposed\" focusable,focused placed
button \"Elegir carpeta\" action \"Presionar\" focusable placed
button \"ATRÁS\" action \"Presionar\" focusable placed
button \"INSTALAR\" action \"Presionar\" focusable placed" "$(reader)"
  else
    fail "COMENZAR pressed through the reader shows Configure" "see $(screenshot reader-configure-failed)"
  fi
  events="$(reader --press INSTALAR --events 5000 | grep '^event ')"
  # Two new screens (Installing, then Completed). Out-of-context events arrive after
  # the fact, so a name read for the first may already be the second's.
  if [ "$(printf '%s\n' "$events" | grep -cx 'event reorder')" -ge 2 ] &&
    printf '%s\n' "$events" | grep -qx 'event show "¡INSTALACIÓN COMPLETADA!"'; then
    pass "the install's start and end are announced"
  else
    fail "the install's start and end are announced" "events: $events"
  fi
  if wait_until 60 completed_shown && wait_until 10 reader_shows 'button "SALIR"'; then
    check_eq "Completed as a reader hears it, after an install without a click" 'client "INSTALADOR OFICIAL KESTRUNE-STUDIO" "¡INSTALACIÓN COMPLETADA!" 4 children
text "¡INSTALACIÓN COMPLETADA!" readonly placed
button "ESCRITORIO" action "Presionar" focusable,focused placed
button "ABRIR APP" action "Presionar" focusable placed
button "SALIR" action "Presionar" focusable placed' "$(reader)"
    check_eq "the install done through the reader records its folder" "$proposed" "$(reg_text "$PREFIX" 'Software\Quorvel\kestrune_studio' InstallDir)"
  else
    fail "INSTALAR pressed through the reader ends on Completed" "see $(screenshot reader-completed-failed); output: $(head -c 400 "$log")"
  fi
  reader --press SALIR >/dev/null
  check_eq "SALIR pressed through the reader ends the installer with 0" 0 "$(wait_exit "$log" 30)"
else
  fail "the reader finds the installer's window and its object" "see $(screenshot reader-start-failed); reader: $(reader | head -c 300)"
fi
# The Error screen: a folder on a drive that does not exist, typed; INSTALAR through the reader.
start_installer "$EXE" "$PREFIX" "$log"
if reader_ready; then
  reader --press COMENZAR >/dev/null
  wait_until 20 configure_shown
  xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
  click_at $FOLDER_FIELD_AT
  xdotool key ctrl+a BackSpace
  xdotool type --delay 100 'Q:\nada'
  announced "the Error message is announced as an alert, and VOLVER's focus" \
    "$(reader --press INSTALAR --events 3000 | grep '^event ')" \
    'event alert "No se pudo crear la carpeta\. .*' 'event focus "VOLVER"'
  if wait_until 30 reader_shows 'button "VOLVER"'; then
    said="$(reader)"
    if printf '%s\n' "$said" | sed -n 2p | grep -q '^text "No se pudo crear la carpeta\. .*" readonly placed$' &&
      printf '%s\n' "$said" | sed -n 3p | grep -qx 'button "VOLVER" action "Presionar" focusable,focused placed'; then
      pass "Error as a reader hears it: the whole message, then VOLVER with the focus"
    else
      fail "Error as a reader hears it: the whole message, then VOLVER with the focus" "$said"
    fi
  else
    fail "INSTALAR through the reader with a bad folder shows Error" "see $(screenshot reader-error-failed); reader: $(reader | head -c 300)"
  fi
fi
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
PREFIX="$PREFIX_SAVED"
wine_drop_prefix "$READER_PREFIX"
rm -f "$log" "$log.status"

[ "$E2E_FAILED" -gt 0 ] && [ -s /tmp/e2e-app-$$.out ] && { echo "installer output:"; head -c 2000 /tmp/e2e-app-$$.out; }
rm -f /tmp/e2e-app-$$.out /tmp/e2e-app-$$.out.status

e2e_summary

#!/usr/bin/env bash
# End-to-end scenarios of the real x86_64 installer under wine64 on a private Xvfb.
# Each scenario starts from a fresh copy of the template prefix and its own X
# server, needs nothing another left behind, and ends with one line
# "e2e: N passed, N failed". ctest runs each as its own test (label e2e).
# Usage: tests/e2e/run.sh SCENARIO|all [path/to/kestrune-setup-x64.exe]
#        tests/e2e/run.sh --list
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# One line: tests/e2e/CMakeLists.txt reads it to register each scenario.
SCENARIOS=(window install shell-open completed-buttons uninstall other-scripts folder-picker silent planted-dlls older-graphics reader program-open second-drive at-home long-install other-versions)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${SCENARIOS[@]}"
  exit 0
fi
source "$here/lib.sh"
SCREEN_W=1920
SCREEN_H=1080
CAPTION=19 # Wine's own caption when it manages the window itself
LOG="/tmp/e2e-$$.out"

SCENARIO="${1:-}"
if [ "$SCENARIO" = all ]; then
  # One after the other, each in a process of its own, as ctest runs them.
  status=0
  for scenario in "${SCENARIOS[@]}"; do
    echo "== $scenario"
    bash "$0" "$scenario" "${@:2}" || status=1
  done
  exit "$status"
fi
if ! printf '%s\n' "${SCENARIOS[@]}" | grep -qxF -- "$SCENARIO"; then
  echo "usage: $0 SCENARIO|all [installer]; scenarios: ${SCENARIOS[*]}" >&2
  exit 2
fi

# The installer from its own folder, its output in $LOG; waits for its first frame.
launch() {
  start_installer "$EXE" "$PREFIX" "$LOG" "$@"
  wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown
}
output() { head -c 600 "$LOG" 2>/dev/null; }

# Types FOLDER into the Configure screen's field, replacing what it held.
type_folder() {
  # Keys go to the X window with the input focus, which nothing else manages here.
  xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
  click_widget "Directorio de Instalación"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 120 "$1"
}

# Welcome -> COMENZAR -> Configure [-> FOLDER typed] -> INSTALAR -> Completed, with
# the pointer. STEP names the step that did not come.
walk_to_completed() { # [FOLDER]; the installer's arguments in RUN_ARGS
  STEP="first frame"; launch "${RUN_ARGS[@]}" || return 1
  STEP="COMENZAR"; press COMENZAR || return 1
  STEP="Configure"; wait_screen "CONFIGURACIÓN" 20 || return 1
  [ -n "${1:-}" ] && type_folder "$1"
  STEP="INSTALAR"; press INSTALAR || return 1
  STEP="Completed"; wait_screen "¡INSTALACIÓN COMPLETADA!"
}
RUN_ARGS=()

close_installer() {
  close_by_title_bar "$SCREEN_W"
  wait_exit "$LOG" 30
}

# The share of the client area that looks like the picture `$1` stretched over it:
# a normalised RMSE between the screenshot and the picture, lower is closer.
picture_distance() {
  local shot="$1" picture="$2"
  convert "$shot" -crop "${SCREEN_W}x$((SCREEN_H - CAPTION))+0+$CAPTION" +repage -resize 480x265! -alpha off /tmp/e2e-client-$$.png
  convert "$picture" -background black -alpha remove -resize 480x265! /tmp/e2e-picture-$$.png
  compare -metric RMSE /tmp/e2e-client-$$.png /tmp/e2e-picture-$$.png null: 2>&1 | sed 's/.*(\(.*\))/\1/'
  rm -f /tmp/e2e-client-$$.png /tmp/e2e-picture-$$.png
}

scenario_window() {
  start_installer "$EXE" "$PREFIX" "$LOG"
  expect "a window titled exactly \"$TITLE\" appears" -- wait_until 60 has_window "$TITLE" || return 99
  eval "$(xdotool getwindowgeometry --shell "$(window_by_title "$TITLE")")"
  # Maximized: the window (with its frame) covers the whole work area of the screen.
  expect "the window is maximized over the ${SCREEN_W}x${SCREEN_H} screen" --why 'saw ${WIDTH}x${HEIGHT} at $X,$Y' -- \
    test "$X" -le 0 -a "$Y" -le 0 -a $((X + WIDTH)) -ge "$SCREEN_W" -a $((Y + HEIGHT)) -ge "$SCREEN_H"
  expect "the first frame is presented" --why 'pixel stayed $(pixel_at 960 $((CAPTION + 600)))' -- \
    wait_until 30 first_frame_shown
  # The picture must settle within a deadline (Wine may show a frame or two at the
  # default size before the maximized one).
  icon_matches() {
    shot="$(screenshot welcome)"
    d_icon="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/icon.jpg")"
    d_demoni="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/demoni.png")"
    d_image="$(picture_distance "$shot" "$KESTRUNE_REPO/assets/image.png")"
    awk -v a="$d_icon" -v b="$d_demoni" -v c="$d_image" 'BEGIN { exit !(a < 0.12 && a * 2 < b && a * 2 < c) }'
  }
  expect "the Welcome screen shows the \"icon\" picture stretched over the window" \
    --why 'distance to icon $d_icon (want < 0.12 and under half of demoni $d_demoni and image $d_image)' -- \
    wait_until 15 icon_matches
  check_eq "closing the window with its title-bar button ends the process with status 0" 0 "$(close_installer)"
  expect "the installer writes no error" --why '$(output)' -- sh -c "! grep -q 'Error\|Failed' '$LOG'"
}

scenario_install() {
  local chosen="C:\\Mis Programas\\Apps de O'Neil"
  # A log grown large by earlier runs: the first window run sets it aside whole.
  mkdir -p "$(dirname "$(window_log)")"
  yes "2026-12-01 10:00:00 instalación: terminada (an earlier run)" | head -c 300000 >"$(window_log)"
  local earlier_log
  earlier_log="$(sha256sum <"$(window_log)")"
  expect "COMENZAR, a typed folder and INSTALAR end on the Completed screen" \
    --why 'step: $STEP; exit status: $(cat "$LOG.status" 2>/dev/null); installer output: $(output)' -- \
    walk_to_completed "$chosen"
  screenshot completed >/dev/null
  close_installer >/dev/null
  expect_installed "$chosen"
  # The Desktop is the user's: a shortcut goes there only when ESCRITORIO asks for one.
  local desktop="$PREFIX/drive_c/users/${USER:-$(id -un)}/Desktop"
  expect "closed on Completed without ESCRITORIO, the install leaves no Desktop shortcut" \
    --why 'desktop: $(ls -A "$desktop" 2>&1)' -- \
    eval 'test -d "$desktop" && ! compgen -G "$PREFIX/drive_c/users/*/Desktop/kestrune.lnk" >/dev/null'
  # The next start proposes the recorded folder.
  rm -f "$(unix_path "$chosen")/kestrune.exe"
  expect "a second start, proposing the recorded folder, ends on Completed" --why 'step: $STEP' -- walk_to_completed
  close_installer >/dev/null
  expect "the second install went to the recorded folder" -- \
    cmp -s "$(unix_path "$chosen")/kestrune.exe" "$CARRIED_PROGRAM"
  # Each window run appends its lines to the log in the user's temporary folder.
  local run_log
  run_log="$(tr -d '\r' <"$(window_log)" 2>/dev/null)"
  expect "both window runs are in the log in the temporary folder, each with the folder and its end" \
    --why 'log: $(printf "%s" "$run_log" | head -c 800)' -- \
    eval '[ "$(grep -cF " ventana: KESTRUNE-STUDIO $(project_version)" <<<"$run_log")" = 2 ] &&
      [ "$(grep -cF " instalación: carpeta $chosen" <<<"$run_log")" = 2 ] &&
      [ "$(grep -c " instalación: terminada$" <<<"$run_log")" = 2 ] &&
      grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ventana: " <<<"$run_log"'
  expect "the log grown past 256 KiB was set aside whole as kestrune_setup.old.log" -- \
    eval '[ "$(sha256sum <"$(dirname "$(window_log)")/kestrune_setup.old.log")" = "$earlier_log" ]'
}

# Wine does not merge HKCU\Software\Classes into HKEY_CLASSES_ROOT as Windows does
# (Wine bug 14771), so the test mirrors the installer's per-user records, exactly as
# written, into HKLM\Software\Classes before asking the shell to open a file.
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

scenario_shell_open() {
  local folder="C:\\Mis Programas\\Apps de O'Neil" sample_log
  check_eq "a silent install for the shell to find ends with 0" 0 "$(silent_install "$folder")"
  mkdir -p "$PREFIX/drive_c/Música"
  printf 'PSID' >"$PREFIX/drive_c/Música/tema.sid"
  mirror_classes KESTRUNE.STUDIO.File
  mirror_classes .sid
  sample_log="$PREFIX/drive_c/kestrune-sample.log"
  # Its output goes to a file: the program it starts inherits it and keeps running.
  (cd "$PREFIX/drive_c" && KESTRUNE_SAMPLE_LOG='C:\kestrune-sample.log' WINEPREFIX="$PREFIX" "$WINE64" start 'C:\Música\tema.sid' >"$LOG" 2>&1)
  expect "the shell starts the installed program on a .sid file" --why 'start said: $(output)' -- \
    wait_until 30 test -s "$sample_log"
  check_eq "the installed program receives the opened file's path" "\"$folder\\kestrune.exe\" \"C:\\Música\\tema.sid\"" \
    "$(tr -d '\r' <"$sample_log" 2>/dev/null | head -n1)"
  expect "the installed program's window opens on the file" -- wait_until 20 has_window "KESTRUNE-STUDIO"
  screenshot sample-opened >/dev/null
}

scenario_completed_buttons() {
  # The system PowerShell of the prefix is a test double that records its arguments.
  local ps_dir="$PREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0" ps_log="$PREFIX/drive_c/powershell.log"
  local program sample_log="$PREFIX/drive_c/kestrune-sample.log" script
  mkdir -p "$ps_dir"
  cp "$KESTRUNE_REPO/build/x64/tests/windows/powershell_double.exe" "$ps_dir/powershell.exe"
  export KESTRUNE_POWERSHELL_LOG='C:\powershell.log' KESTRUNE_SAMPLE_LOG='C:\kestrune-sample.log'
  expect "an install reaches the Completed screen" --why 'step: $STEP; output: $(output)' -- walk_to_completed || return 99
  program="$(reg_text "$PREFIX" "$RECORD" InstallDir)\\kestrune.exe"
  press ESCRITORIO
  if expect "ESCRITORIO runs the system PowerShell" -- wait_until 60 test -s "$ps_log"; then
    script="\$s=(New-Object -ComObject WScript.Shell).CreateShortcut(\"\$([Environment]::GetFolderPath('Desktop'))\\kestrune.lnk\"); \$s.TargetPath='${program//\'/\'\'}'; \$s.Save()"
    check_eq "ESCRITORIO passes PowerShell the three arguments" \
      "$(printf 'argc=3\n-NoProfile\n-Command\n%s\n--' "$script")" "$(tr -d '\r' <"$ps_log")"
  fi
  # The shortcut blocks the window until PowerShell has ended.
  expect "the installer draws again after ESCRITORIO" -- wait_until 60 animating
  activate_window "$SCREEN_H"
  press "ABRIR APP"
  expect "ABRIR APP opens the installed program's window" --why 'sample log: $(cat "$sample_log" 2>&1)' -- \
    wait_until 30 has_window "KESTRUNE-STUDIO"
  screenshot completed-with-program >/dev/null
  activate_window "$SCREEN_H"
  press SALIR
  check_eq "SALIR ends the installer with status 0" 0 "$(wait_exit "$LOG" 30)"
  expect "the opened program keeps running after SALIR" -- has_window "KESTRUNE-STUDIO"
  # Not only at the instant the installer ended: nothing it left behind ends it later.
  program_window_gone() { ! has_window "KESTRUNE-STUDIO"; }
  expect "the opened program is still running seconds after SALIR" -- eval '! wait_until 5 program_window_gone'
  unset KESTRUNE_POWERSHELL_LOG KESTRUNE_SAMPLE_LOG
}

scenario_uninstall() {
  local folder="C:\\Mis Programas\\Apps de O'Neil" own="$PREFIX/drive_c/Música/tema.sid"
  check_eq "a silent install to uninstall ends with 0" 0 "$(silent_install "$folder")"
  mkdir -p "$(dirname "$own")"
  printf 'PSID' >"$own"
  expect "DESINSTALAR and SÍ, ELIMINAR end on SISTEMA LIMPIO" --why 'output: $(output)' -- \
    eval 'launch && press DESINSTALAR && wait_screen "¿ELIMINAR APLICACIÓN?" 20 && press "SÍ, ELIMINAR" && wait_screen "SISTEMA LIMPIO"'
  screenshot cleaned >/dev/null
  expect_not_installed "$folder"
  expect "the user's own files stay" -- test -f "$own"
  press SALIR
  check_eq "SALIR on SISTEMA LIMPIO ends the installer with status 0" 0 "$(wait_exit "$LOG" 30)"
}

scenario_other_scripts() {
  # Windows ships a face for each script; the prefix gets Debian's Chinese and Arabic
  # ones in its fonts folder. A folder in those scripts is pasted into the field, as
  # typing them under Xvfb loses characters.
  local fonts_dir="$PREFIX/drive_c/windows/Fonts" folder='C:\中文文件夹\مرحبا' clip_pid
  mkdir -p "$fonts_dir"
  cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf "$fonts_dir/"
  expect "the Configure screen comes up" -- eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20' || return 99
  printf '%s' "$folder" | xclip -selection clipboard &
  clip_pid=$!
  xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
  click_widget "Directorio de Instalación"
  xdotool key ctrl+a BackSpace ctrl+v
  expect "the pasted folder is the field's value" -- wait_until 10 reader_shows "value \"$folder\""
  # The glyphs are looked for between frames once the text is drawn; a moment later
  # the field shows them (see the screenshot).
  sleep 2
  screenshot other-scripts-configure >/dev/null
  stop_job "$clip_pid"
  expect "INSTALAR with a Chinese and Arabic folder ends on Completed" -- \
    eval 'press INSTALAR && wait_screen "¡INSTALACIÓN COMPLETADA!"'
  check_eq "a pasted Chinese and Arabic folder is installed to and recorded exactly" "$folder" \
    "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  close_installer >/dev/null
}

picker_open() { has_window "Select Folder"; }
picker_closed() { ! xdotool search --onlyvisible --name '^Select Folder$' >/dev/null 2>&1; }

scenario_folder_picker() {
  expect "the Configure screen comes up" -- eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20' || return 99
  click_widget "Elegir carpeta"
  expect "the folder button opens the native folder picker" -- wait_until 30 picker_open || return 99
  screenshot folder-picker >/dev/null
  xdotool key Escape
  expect "cancelling the picker returns to the installer" -- eval 'wait_until 20 picker_closed && wait_until 20 animating'
  # A chosen folder is taken as it is, with nothing appended.
  click_widget "Elegir carpeta"
  expect "a folder typed into the picker closes it" -- \
    eval "wait_until 30 picker_open && xdotool type --delay 40 'C:\\users' && xdotool key Return && wait_until 20 picker_closed"
  activate_window "$SCREEN_H"
  press INSTALAR && wait_screen "¡INSTALACIÓN COMPLETADA!"
  expect "the picked folder is the install folder, nothing appended" -- test -f "$PREFIX/drive_c/users/kestrune.exe"
  close_installer >/dev/null
}

scenario_silent() {
  # As a deployment tool runs it: from a downloads folder, no window, the folder after
  # /D= unquoted (Wine quotes an argument with spaces whole, which the installer takes too).
  local dl="$PREFIX/drive_c/users/Public/Descargas" folder='C:\Programas Silenciosos\KS' quiet program arguments
  mkdir -p "$dl"
  cp "$EXE" "$dl/kestrune-setup.exe"
  silent() { (cd "$dl" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\users\Public\Descargas\kestrune-setup.exe' "$@" >/dev/null 2>&1); echo $?; }
  check_eq "/S /D= installs without a window and ends with 0" 0 "$(silent /S '/LOG=C:\silent.log' "/D=$folder")"
  expect_installed "$folder"
  quiet="$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)"
  check_eq "the entry's quiet uninstall starts the copy, quoted" "\"$folder\\kestrune_setup.exe\" /S /UNINSTALL" "$quiet"
  expect "/LOG= has a line per step" --why '$(cat "$PREFIX/drive_c/silent.log" 2>&1)' -- \
    grep -q "instalación: terminada" "$PREFIX/drive_c/silent.log"
  check_eq "a silent reinstall ends with 0" 0 "$(silent /S "/D=$folder")"
  check_eq "an unknown switch is refused with 5, without a window" 5 "$(silent /S /X)"

  # The downloaded installer is gone; the entry's command, as stored, still uninstalls.
  rm -f "$dl/kestrune-setup.exe"
  program="$(printf '%s' "$quiet" | sed -n 's/^"\([^"]*\)" .*/\1/p')"
  arguments="$(printf '%s' "$quiet" | sed -n 's/^"[^"]*" //p')"
  # With the install's log appended, as a deployment tool adds its own.
  # shellcheck disable=SC2086 # the stored arguments, split as Windows splits them
  check_eq "the quiet uninstall string, run as stored, ends with 0" 0 \
    "$(cd "$PREFIX/drive_c" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" "$program" $arguments '/LOG=C:\silent.log' >/dev/null 2>&1; echo $?)"
  # The running copy stepped aside into a private temporary folder; the copy that
  # finishes the job deletes it, the folder and goes itself.
  leftovers() { find "$PREFIX/drive_c/users" -maxdepth 7 -name 'kestrune-*' 2>/dev/null; }
  no_leftovers() { [ -z "$(leftovers)" ] && [ ! -e "$(unix_path "$folder")" ]; }
  expect "the folder, the temporary folder and every copy of the installer are gone" --why 'left: $(leftovers)' -- \
    wait_until 30 no_leftovers
  expect_not_installed "$folder"
  # /LOG= appends: the install's lines are still there, the uninstall's after them.
  check_eq "one log for two runs keeps both runs' timestamped lines, in order" \
    "$(printf '%s\n' "instalación: carpeta $folder" "instalación: terminada" "desinstalación: carpeta $folder" \
      "desinstalación: terminada")" \
    "$(tr -d '\r' <"$PREFIX/drive_c/silent.log" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} //')"

  # Run by a person (no /S), the help and a refused line are said in a box, which
  # the run waits for; the exit code is the same as a tool's.
  local box_log="$PREFIX/drive_c/box.log" asked code said
  cp "$KESTRUNE_REPO/build/x64/tests/windows/window_command.exe" "$PREFIX/drive_c/window_command.exe"
  cp "$EXE" "$PREFIX/drive_c/kestrune-setup.exe"
  # The box has the product's name for its title (the window has a longer one).
  box_text() { WINEPREFIX="$PREFIX" timeout 60 "$WINE64" 'C:\window_command.exe' text KESTRUNE-STUDIO 2>/dev/null | tr -d '\r'; }
  box_says() { box_text | grep -qF -- "$1"; }
  while IFS='|' read -r asked code said; do
    start_installer "$PREFIX/drive_c/kestrune-setup.exe" "$PREFIX" "$box_log" "$asked"
    expect "$asked in a window run shows a box: \"$said\"" --why 'box: $(box_text | head -c 300)' -- \
      wait_until 60 box_says "$said"
    expect "the box waits for its reader: the run is still going" -- test ! -s "$box_log.status"
    xdotool key Return # the box has the focus: it is the only window
    check_eq "closed with Return, $asked ends with $code" "$code" "$(wait_exit "$box_log" 30)"
  done <<BOXES
/?|0|abre la desinstalación
/BOGUS|5|opción desconocida /BOGUS
BOXES
  # No graphical display at all: the window cannot open, said on stderr, status 1.
  check_eq "with no display, a window run ends with 1" 1 \
    "$(cd "$PREFIX/drive_c" && DISPLAY='' WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\kestrune-setup.exe' >/dev/null 2>"$box_log.err"; echo $?)"
  expect "its reason is on stderr" --why '$(cat "$box_log.err")' -- grep -q "^Error: " "$box_log.err"
}

scenario_planted_dlls() {
  # An installer is run from a Downloads folder with other files in it. Copies of a
  # DLL that records its loading, under names of libraries the installer or the
  # system loads for it, lie beside the installer and in the current folder (the same
  # one here); none may ever be loaded, through the whole run and the folder picker.
  local downloads="$PREFIX/drive_c/users/Public/Downloads" planted_log="$PREFIX/drive_c/planted.log" name
  mkdir -p "$downloads"
  cp "$EXE" "$downloads/"
  # Not version or imm32: Wine's own advapi32 and user32 import them while the process
  # starts, before any code of the installer runs (on Windows imm32 is a KnownDLL and
  # no KnownDLL imports version.dll); the PE check keeps our own imports to KnownDLLs.
  # Not msimg32: while the folder picker is open, Wine resolves it as a dependency of
  # its shell libraries through a search that includes the installer's folder, and
  # the override below makes Wine pass over its own system32 files (on Windows the
  # real system32 copy is found there first).
  local planted_names=(opengl32 dwmapi uxtheme winmm dbghelp shcore propsys comctl32 cryptbase
    profapi textshaping dxgi d3d9 glu32 ddraw windowscodecs explorerframe)
  # Wine prefers its own builtin library for a name it implements, wherever a native
  # one lies; Windows takes the first file the search finds. Asking Wine to prefer
  # native copies makes its search the one that decides, as on Windows.
  for name in "${planted_names[@]}"; do
    cp "$KESTRUNE_REPO/build/x64/tests/windows/planted.dll" "$downloads/$name.dll"
    WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Software\Wine\DllOverrides' /v "$name" /t REG_SZ /d native,builtin /f >/dev/null 2>&1
  done
  export KESTRUNE_PLANTED_DLL_LOG='C:\planted.log'
  EXE="$downloads/$(basename "$EXE")"
  expect "the installer starts with ${#planted_names[@]} planted DLLs beside it" --why 'output: $(output)' -- launch ||
    return 99
  expect "COMENZAR, then the folder picker opens and closes with the planted DLLs there" -- \
    eval 'press COMENZAR && wait_screen "CONFIGURACIÓN" 20 && click_widget "Elegir carpeta" &&
      wait_until 30 picker_open && xdotool key Escape && wait_until 20 picker_closed'
  close_installer >/dev/null
  expect "no planted DLL is loaded (checked names: ${planted_names[*]})" \
    --why 'loaded: $(iconv -f UTF-16LE -t UTF-8 "$planted_log" 2>/dev/null | tr "\n" " ")' -- test ! -e "$planted_log"
  # The control: loaded on purpose, a planted copy does leave its mark, so the check
  # above could have seen one.
  (cd "$downloads" && WINEPREFIX="$PREFIX" "$WINE64" rundll32 'C:\users\Public\Downloads\dwmapi.dll,Nothing' \
    >/dev/null 2>&1)
  expect "a planted copy loaded on purpose logs itself (the check can see one)" -- \
    wait_until 20 test -s "$planted_log"
  unset KESTRUNE_PLANTED_DLL_LOG
}

# What Windows offers without a GPU driver (virtual machines, some Remote Desktop
# sessions: OpenGL 1.1), on older Intel and VM drivers (OpenGL 2.1, GLSL 1.20) and on
# a driver that claims 2.1 but compiles only GLSL 1.10 (OpenGL fails its test after
# the CPU painted the first frames, and the CPU paints on), as Mesa emulates them for
# one process (taken as a card's driver would be, though Mesa draws on the processor
# here), the CPU renderer asked for, and Mesa's llvmpipe as it is, a driver that draws
# on the processor: each walks Welcome -> Configure -> install -> Completed, and the
# renderer line says which renderer drew and why.
older_graphics() { # NAME GL_VERSION GLSL_VERSION WANT_RENDERER REASON|-|software [ARGS...]
  local name="$1" gl="$2" glsl="$3" want="$4" reason="$5"
  shift 5
  RUN_ARGS=("$@")
  if [ -n "$gl" ]; then export MESA_GL_VERSION_OVERRIDE="$gl"; fi
  if [ -n "$glsl" ]; then export MESA_GLSL_VERSION_OVERRIDE="$glsl"; fi
  if [ "$reason" != software ]; then export KESTRUNE_TEST_SOFTWARE_OPENGL=1; fi
  expect "$name: Welcome, Configure, install, Completed" --why 'step: $STEP; output: $(output)' -- walk_to_completed
  unset MESA_GL_VERSION_OVERRIDE MESA_GLSL_VERSION_OVERRIDE KESTRUNE_TEST_SOFTWARE_OPENGL
  RUN_ARGS=()
  close_installer >/dev/null
  if [ "$reason" = software ]; then
    reason='OpenGL .* draws on the processor [(]llvmpipe.*'
  fi
  if [ "$want" = CPU ]; then
    expect "$name: drawn on the CPU, and the log says why" --why '$(output)' -- \
      bash -c 'tr -d "\r" <"$1" | grep -q "^Renderer: CPU.* ($2)\$" && ! grep -q "^Renderer: OpenGL" "$1"' _ "$LOG" "$reason"
  else
    # The CPU paints the first frames; OpenGL takes over once it has drawn its test.
    expect "$name: drawn with OpenGL" --why '$(output)' -- \
      bash -c 'grep -q "^Renderer: OpenGL" "$1" && ! grep -q "^Renderer: CPU" "$1"' _ "$LOG"
  fi
}
scenario_older_graphics() {
  older_graphics "OpenGL 1.1" 1.1 "" CPU 'OpenGL 1\.1 .* is below 2\.0'
  older_graphics "OpenGL 2.1, GLSL 1.20" 2.1 120 GL -
  older_graphics "OpenGL 2.1 whose shaders do not compile" 2.1 110 CPU 'OpenGL 2\.1 .*GLSL.*'
  older_graphics "/CPU" "" "" CPU '/CPU' /CPU
  older_graphics "Mesa's llvmpipe, which draws on the processor" "" "" CPU software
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

scenario_reader() {
  # Our client program asks the installer's window for its accessible object from
  # another process, as Narrator or NVDA do, and prints one line per child. The whole
  # install is done through it, without a click; the Error screen is read too.
  local proposed="C:\\users\\${USER:-$(id -un)}\\AppData\\Local\\Quorvel\\kestrune_studio" events said
  expect "the reader finds the installer's window and its object" --why 'reader: $(reader | head -c 300)' -- \
    eval 'launch && wait_until 20 reader_shows "button \"COMENZAR\""' || return 99
  check_eq "Welcome as a reader hears it" 'client "INSTALADOR OFICIAL KESTRUNE-STUDIO" "KESTRUNE-STUDIO" 5 children
text "KESTRUNE-STUDIO" readonly placed
text "Beta 1.0.10 - Instalador Oficial" readonly placed
text "By Vannot" readonly placed
button "COMENZAR" action "Presionar" focusable,focused placed
button "DESINSTALAR" action "Presionar" focusable placed' "$(reader)"
  announced "the new screen's title and the focused field are announced" \
    "$(reader --press COMENZAR --events 30000 --until 'event show "CONFIGURACIÓN"' \
      --until 'event focus "Directorio de Instalación"' | grep '^event ')" \
    'event show "CONFIGURACIÓN"' 'event focus "Directorio de Instalación"'
  if expect "COMENZAR pressed through the reader shows Configure" -- \
    eval 'wait_screen "CONFIGURACIÓN" 20 && wait_until 10 reader_shows "field \"Directorio de Instalación\""'; then
    check_eq "Configure as a reader hears it: the field's value is the proposed folder" "client \"INSTALADOR OFICIAL KESTRUNE-STUDIO\" \"CONFIGURACIÓN\" 6 children
text \"CONFIGURACIÓN\" readonly placed
text \"Directorio de Instalación:\" readonly placed
field \"Directorio de Instalación\" value \"$proposed\" focusable,focused placed
button \"Elegir carpeta\" action \"Presionar\" focusable placed
button \"ATRÁS\" action \"Presionar\" focusable placed
button \"INSTALAR\" action \"Presionar\" focusable placed" "$(reader)"
  fi
  events="$(reader --press INSTALAR --events 60000 --until 'event show "¡INSTALACIÓN COMPLETADA!"' | grep '^event ')"
  # Two new screens (Installing, then Completed). Out-of-context events arrive after
  # the fact, so a name read for the first may already be the second's.
  expect "the install's start and end are announced" --why 'events: $events' -- \
    eval '[ "$(printf "%s\n" "$events" | grep -cx "event reorder")" -ge 2 ] &&
      printf "%s\n" "$events" | grep -qx "event show \"¡INSTALACIÓN COMPLETADA!\""'
  if expect "INSTALAR pressed through the reader ends on Completed" --why 'output: $(output)' -- \
    eval 'wait_screen "¡INSTALACIÓN COMPLETADA!" && wait_until 10 reader_shows "button \"SALIR\""'; then
    check_eq "Completed as a reader hears it, after an install without a click" 'client "INSTALADOR OFICIAL KESTRUNE-STUDIO" "¡INSTALACIÓN COMPLETADA!" 4 children
text "¡INSTALACIÓN COMPLETADA!" readonly placed
button "ESCRITORIO" action "Presionar" focusable,focused placed
button "ABRIR APP" action "Presionar" focusable placed
button "SALIR" action "Presionar" focusable placed' "$(reader)"
    check_eq "the install done through the reader records its folder" "$proposed" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  fi
  reader --press SALIR >/dev/null
  check_eq "SALIR pressed through the reader ends the installer with 0" 0 "$(wait_exit "$LOG" 30)"

  # The Error screen: a folder on a drive that does not exist, typed; INSTALAR through the reader.
  expect "the installer starts again for the Error screen" -- eval 'launch && wait_until 20 reader_shows "button \"COMENZAR\""' || return 99
  reader --press COMENZAR >/dev/null
  wait_screen "CONFIGURACIÓN" 20
  type_folder 'Q:\nada'
  announced "the Error message is announced as an alert, and VOLVER's focus" \
    "$(reader --press INSTALAR --events 30000 --until 'event focus "VOLVER"' | grep '^event ')" \
    'event alert "No se pudo crear la carpeta\. .*' 'event focus "VOLVER"'
  if expect "INSTALAR through the reader with a bad folder shows Error" --why 'reader: $(reader | head -c 300)' -- \
    wait_until 30 reader_shows 'button "VOLVER"'; then
    said="$(reader)"
    expect "Error as a reader hears it: the whole message, then VOLVER with the focus" --why '$said' -- \
      eval 'printf "%s\n" "$said" | sed -n 2p | grep -q "^text \"No se pudo crear la carpeta\. .*\" readonly placed$" &&
        printf "%s\n" "$said" | sed -n 3p | grep -qx "button \"VOLVER\" action \"Presionar\" focusable,focused placed"'
  fi
  # What support reads of that run: the folder, the exit code a silent run would give, the message.
  expect "the window run's log has the failed install's folder, code and message" \
    --why 'log: $(tail -n 5 "$(window_log)" 2>/dev/null)' -- \
    eval 'grep -qF " instalación: carpeta Q:\nada" "$(window_log)" &&
      grep -q " instalación: error 3: No se pudo crear la carpeta\. " "$(window_log)"'
}

# The installed program open during an upgrade and an uninstall in the window: the
# screen that asks to close it, "CERRAR Y CONTINUAR" with the pointer and with
# Return, a program that will not close (never killed: the screen says it is still
# open), then closed by its user and the uninstall goes on.
PROGRAM_PID=""
open_installed_program() { # FOLDER [stubborn]
  (if [ "${2:-}" = stubborn ]; then export KESTRUNE_SAMPLE_IGNORE_CLOSE=1; fi
   cd "$PREFIX/drive_c" && WINEPREFIX="$PREFIX" exec "$WINE64" "$1\\kestrune.exe" >/dev/null 2>&1) &
  PROGRAM_PID=$!
  wait_until 60 has_window KESTRUNE-STUDIO
}
program_gone() { ! job_running "$PROGRAM_PID"; }
scenario_program_open() {
  local folder='C:\Programas\Kestrune Abierto'
  check_eq "a silent install to upgrade ends with 0" 0 "$(silent_install "$folder")"
  expect "the installed program's window is up" -- open_installed_program "$folder"
  expect "an upgrade in the window shows KESTRUNE-STUDIO ESTÁ ABIERTO" --why 'output: $(output)' -- \
    eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20 && press INSTALAR &&
      wait_screen "KESTRUNE-STUDIO ESTÁ ABIERTO" 60'
  screenshot program-open >/dev/null
  expect "the screen's own text and buttons, as a reader hears them" --why '$(reader)' -- \
    eval 'reader_shows "Ciérrelo para continuar." && reader_shows "CERRAR Y CONTINUAR" && reader_shows "VOLVER"'
  expect "the program is still running: nothing closed it unasked" -- job_running "$PROGRAM_PID"
  expect "CERRAR Y CONTINUAR closes the program and the install completes" -- \
    eval 'press "CERRAR Y CONTINUAR" && wait_until 30 program_gone && wait_screen "¡INSTALACIÓN COMPLETADA!" 60'
  expect_installed "$folder"
  press SALIR
  check_eq "SALIR ends the installer with 0" 0 "$(wait_exit "$LOG" 30)"

  expect "a program that will not close is up" -- open_installed_program "$folder" stubborn
  expect "the uninstall in the window shows KESTRUNE-STUDIO ESTÁ ABIERTO" --why 'output: $(output)' -- \
    eval 'launch && press DESINSTALAR && wait_screen "¿ELIMINAR APLICACIÓN?" 20 && press "SÍ, ELIMINAR" &&
      wait_screen "KESTRUNE-STUDIO ESTÁ ABIERTO" 60'
  # Return on the focused primary button, no pointer.
  xdotool key Return
  expect "after the wait the screen says it is still open" --why '$(reader)' -- \
    wait_until 90 reader_shows "KESTRUNE-STUDIO sigue abierto. Ciérrelo y pulse CERRAR Y CONTINUAR de nuevo."
  screenshot program-still-open >/dev/null
  expect "the program was never killed" -- job_running "$PROGRAM_PID"
  expect_installed "$folder"
  # Its user closes it (here: the test ends it), then asks again.
  stop_job -9 "$PROGRAM_PID"
  wait "$PROGRAM_PID" 2>/dev/null
  expect "CERRAR Y CONTINUAR again ends on SISTEMA LIMPIO" -- \
    eval 'press "CERRAR Y CONTINUAR" && wait_screen "SISTEMA LIMPIO" 60'
  expect_not_installed "$folder"
}

# A drive of its own for H: (a tmpfs apart from the prefix's disk): a rename between
# it and C: fails as between two Windows volumes.
second_drive() {
  SECOND_DRIVE="$(mktemp -d /dev/shm/kestrune-e2e-drive.XXXXXX)" || return 1
  ln -s "$SECOND_DRIVE" "$PREFIX/dosdevices/h:" || return 1
  # A folder elsewhere on the prefix's own disk would be a second letter of one volume,
  # where the rename succeeds: the two devices must differ.
  local h c
  h="$(stat -L -c %d "$PREFIX/dosdevices/h:")" && c="$(stat -L -c %d "$PREFIX/drive_c")" && [ "$h" != "$c" ]
}
# What is left on H: and in the user's temporary folders: the install's folders, the
# copies of the installer stepped aside and their cleaners.
second_drive_leftovers() {
  ls -A "$SECOND_DRIVE"
  find "$PREFIX/drive_c/users" -maxdepth 7 -name 'kestrune-*' 2>/dev/null
}
nothing_on_second_drive() { [ -z "$(second_drive_leftovers)" ]; }

scenario_second_drive() {
  # Programs on a second drive, the profile (and its temporary folder) on C:, as many
  # machines with a small system disk are set up.
  local folder='H:\Apps\Kestrune' log='C:\second.log' quiet uninstall
  cp "$KESTRUNE_REPO/build/x64/tests/windows/launch_line.exe" "$PREFIX/drive_c/launch_line.exe"
  expect "H: is a volume of its own" \
    --why 'devices: H: $(stat -L -c %d "$PREFIX/dosdevices/h:" 2>&1), C: $(stat -L -c %d "$PREFIX/drive_c" 2>&1)' -- \
    second_drive || return 99
  line_status() { # LINE: runs it exactly as written, as Settings and deployment tools do; its exit code
    printf '%s\n' "$1" >"$PREFIX/drive_c/line.txt"
    (cd "$PREFIX/drive_c" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\launch_line.exe' 'C:\line.txt' >/dev/null 2>&1)
    echo $?
  }
  check_eq "a silent install on H: ends with 0" 0 "$(silent_install "$folder")"
  expect "the program is on H:" -- test -f "$SECOND_DRIVE/Apps/Kestrune/kestrune.exe"
  quiet="$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)"
  check_eq "the entry's quiet uninstall, run as stored, ends with 0" 0 "$(line_status "$quiet /LOG=$log")"
  expect "the log says the uninstall ended" --why '$(cat "$PREFIX/drive_c/second.log" 2>&1)' -- \
    grep -q "desinstalación: terminada" "$PREFIX/drive_c/second.log"
  expect "nothing is left on H: or in the temporary folder: the folders, the running copy, its cleaner" \
    --why 'left: $(second_drive_leftovers)' -- wait_until 30 nothing_on_second_drive
  check_eq "no Installed-apps entry is left" "" "$(reg_text "$PREFIX" "$ENTRY" DisplayName)"
  check_eq "no install record is left" "" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"

  # Settings' Uninstall: the entry's UninstallString, the window straight on the
  # confirmation, run from the kept copy on H:.
  check_eq "a second silent install on H: ends with 0" 0 "$(silent_install "$folder")"
  uninstall="$(reg_text "$PREFIX" "$ENTRY" UninstallString)"
  printf '%s\n' "$uninstall" >"$PREFIX/drive_c/line.txt"
  start_installer "$PREFIX/drive_c/launch_line.exe" "$PREFIX" "$LOG" 'C:\line.txt'
  expect "Settings' Uninstall opens the window on the confirmation" --why 'output: $(output)' -- \
    eval 'wait_until 60 has_window "$TITLE" && wait_until 30 first_frame_shown && wait_screen "¿ELIMINAR APLICACIÓN?" 30'
  expect "SÍ, ELIMINAR ends on SISTEMA LIMPIO" --why '$(reader)' -- \
    eval 'press "SÍ, ELIMINAR" && wait_screen "SISTEMA LIMPIO" 60'
  press SALIR
  check_eq "SALIR ends the uninstaller with 0" 0 "$(wait_exit "$LOG" 30)"
  expect "nothing is left on H: or in the temporary folder after Settings' Uninstall" \
    --why 'left: $(second_drive_leftovers)' -- wait_until 30 nothing_on_second_drive
  check_eq "no Installed-apps entry is left after Settings' Uninstall" "" "$(reg_text "$PREFIX" "$ENTRY" DisplayName)"
  check_eq "\".sid\" names no file type after Settings' Uninstall" "" "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"
}

# lnk_field LINK FIELD: a field of a saved shortcut as liblnk reads it ("Local path",
# "Working directory").
lnk_field() { lnkinfo "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^[[:space:]]*$2[[:space:]]*: //p" | head -n1; }
# The user's Start menu Programs folder and Desktop, in the prefix.
start_menu_entry() { printf '%s\n' "$PREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/KESTRUNE-STUDIO.lnk; }
desktop_shortcut() { printf '%s\n' "$PREFIX"/drive_c/users/*/Desktop/kestrune.lnk; }
desktop_shortcut_saved() { test -s "$(desktop_shortcut)"; }
entry_version() { reg_text "$PREFIX" "$ENTRY" DisplayVersion; }
# set_entry_version VERSION: the entry made to name VERSION, a checked step: a failed
# write would leave the real version there, and the case after it would pass over that.
write_entry_version() {
  REG_SAID="$(WINEPREFIX="$PREFIX" "$WINE64" reg add "HKCU\\$ENTRY" /v DisplayVersion /t REG_SZ /d "$1" /f 2>&1)"
}
set_entry_version() { expect "the entry is made to name $1" --why 'reg add: $REG_SAID' -- write_entry_version "$1"; }
# files_stamp FILE...: each file's contents and modification time to the nanosecond.
# Whole seconds and sizes would not see a file written again: the same bytes within
# the second, or another version's, whose files have the same lengths.
files_stamp() { sha256sum "$@" 2>&1 && stat -c '%n %y' "$@" 2>&1; }
# silent_run ARG...: the installer without a window, started with exactly that line
# by a Windows program, so that the whole exit code is seen (a POSIX parent sees its
# low 8 bits); its stderr in $LOG.
silent_run() {
  cp -n "$EXE" "$PREFIX/drive_c/kestrune-setup.exe"
  launch_line "$PREFIX" "\"C:\\kestrune-setup.exe\" $*" "$LOG"
}

scenario_at_home() {
  # What Windows shows of an install: Start, "Open with", the Desktop shortcut where
  # PowerShell runs no script (the prefix's own powershell.exe is such a stub), and an
  # older installer meeting a newer install.
  local folder program entry stamp version
  version="$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$KESTRUNE_REPO/build/x64/generated/base/product.h")"
  expect "an install reaches the Completed screen" --why 'step: $STEP; output: $(output)' -- walk_to_completed || return 99
  folder="$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  program="$folder\\kestrune.exe"
  entry="$(start_menu_entry)"
  check_eq "the Start menu entry starts the installed program" "$program" "$(lnk_field "$entry" 'Local path')"
  check_eq "the Start menu entry starts it in the install folder" "$folder" "$(lnk_field "$entry" 'Working directory')"
  check_eq "the Start menu entry shows the program's first icon" "$program,0" \
    "$(lnk_field "$entry" 'Icon location'),$(lnk_field "$entry" 'Icon index')"
  check_eq "\".sid\" lists the file type under OpenWithProgids" "hex(0):" \
    "$(reg_text "$PREFIX" 'Software\Classes\.sid\OpenWithProgids' KESTRUNE.STUDIO.File)"
  check_eq "the file type has the program's icon" "$program,0" \
    "$(reg_text "$PREFIX" 'Software\Classes\KESTRUNE.STUDIO.File\DefaultIcon' @)"
  check_eq "Open with names the program" "KESTRUNE-STUDIO" \
    "$(reg_text "$PREFIX" 'Software\Classes\Applications\kestrune.exe' FriendlyAppName)"
  press ESCRITORIO
  expect "ESCRITORIO leaves the Desktop shortcut where PowerShell runs no script" --why 'desktop: $(ls "$(dirname "$(desktop_shortcut)")" 2>&1)' -- \
    wait_until 60 desktop_shortcut_saved
  check_eq "the Desktop shortcut starts the installed program" "$program" "$(lnk_field "$(desktop_shortcut)" 'Local path')"
  activate_window "$SCREEN_H"
  press SALIR
  check_eq "SALIR ends the installer with status 0" 0 "$(wait_exit "$LOG" 30)"

  # An older installer (this one) over a newer install: nothing changes unless asked.
  set_entry_version 1.0.999
  stamp="$(files_stamp "$(unix_path "$folder")/kestrune.exe" "$(unix_path "$folder")/kestrune_setup.exe" "$entry")" ||
    fail "the files and the Start menu entry are read before the run" "$stamp"
  check_eq "a silent install over a newer version ends with 1638" 1638 "$(silent_run /S '/LOG=C:\versions.log')"
  check_eq "the newer version stays listed" 1.0.999 "$(entry_version)"
  check_eq "the files and the Start menu entry are untouched" "$stamp" \
    "$(files_stamp "$(unix_path "$folder")/kestrune.exe" "$(unix_path "$folder")/kestrune_setup.exe" "$entry")"
  # Started by the shell, so that its stderr is seen (the status then shows its low 8 bits).
  (cd "$PREFIX/drive_c" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\kestrune-setup.exe' /S >/dev/null 2>"$LOG")
  expect "stderr names both versions" --why '$(cat "$LOG")' -- \
    grep -qF "Ya está instalada la versión 1.0.999 de KESTRUNE-STUDIO, más nueva que la de este instalador ($version)" "$LOG"
  expect "the log says 1638 and why" --why '$(cat "$PREFIX/drive_c/versions.log")' -- \
    grep -q "instalación: error 1638: Ya está instalada la versión 1.0.999" "$PREFIX/drive_c/versions.log"
  check_eq "/ALLOWDOWNGRADE goes back on purpose (exit 0)" 0 "$(silent_run /S /ALLOWDOWNGRADE)"
  check_eq "the entry then names this version" "$version" "$(entry_version)"
  set_entry_version 1.0.9
  check_eq "over an older version (1.0.9, older than 1.0.10 as numbers) the install upgrades" 0 "$(silent_run /S)"
  set_entry_version "$version"
  check_eq "over the same version the install repairs" 0 "$(silent_run /S)"
  set_entry_version "beta"
  check_eq "over an unreadable version the install goes ahead" 0 "$(silent_run /S)"

  # The window says so before anything changes, and goes on only when told.
  set_entry_version 1.0.999
  expect "INSTALAR over a newer version shows HAY UNA VERSIÓN MÁS NUEVA" --why 'output: $(output)' -- \
    eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20 && press INSTALAR &&
      wait_screen "HAY UNA VERSIÓN MÁS NUEVA" 60'
  screenshot newer-installed >/dev/null
  expect "the screen names both versions, as a reader hears it" --why '$(reader)' -- \
    reader_shows "Está instalada la versión 1.0.999; este instalador trae la $version."
  expect "VOLVER goes back to the folder" -- eval 'press VOLVER && wait_screen "CONFIGURACIÓN" 20'
  check_eq "VOLVER changed nothing" 1.0.999 "$(entry_version)"
  expect "INSTALAR $version installs this version over the newer one" --why '$(reader)' -- \
    eval 'press INSTALAR && wait_screen "HAY UNA VERSIÓN MÁS NUEVA" 60 && press "INSTALAR $version" &&
      wait_screen "¡INSTALACIÓN COMPLETADA!" 60'
  check_eq "the entry names this version" "$version" "$(entry_version)"
  close_installer >/dev/null

  # The uninstall takes away what the install added to Windows.
  check_eq "the quiet uninstall ends with 0" 0 "$(silent_run /S /UNINSTALL)"
  expect "the Start menu entry is gone" -- test ! -e "$entry"
  expect "the Desktop shortcut is gone" -- test ! -e "$(desktop_shortcut)"
  check_eq "\".sid\" lists no file type of ours" "" \
    "$(reg_text "$PREFIX" 'Software\Classes\.sid\OpenWithProgids' KESTRUNE.STUDIO.File)"
  check_eq "Open with names the program no more" "" \
    "$(reg_text "$PREFIX" 'Software\Classes\Applications\kestrune.exe' FriendlyAppName)"
}

# The twin whose program is 1 GB (the sample and zeros): its install and uninstall
# take seconds of writing, flushing and deleting.
SLOW_EXE="$KESTRUNE_REPO/build/dist/kestrune-setup-x64-slow-program.exe"
HANG_PROBE="$KESTRUNE_REPO/build/x64/tests/windows/hang_probe.exe"
# probe_start OUT: asks the installer's window every quarter second whether it
# answers (tests/windows/hang_probe.cpp), until probe_stop.
probe_start() {
  rm -f "$PREFIX/drive_c/probe.stop" "$1"
  (WINEPREFIX="$PREFIX" "$WINE64" 'C:\hang_probe.exe' "$TITLE" 'C:\probe.stop' >"$1" 2>&1) &
  PROBE_PID=$!
  # Its first check made: a run timed from here on is watched whole.
  wait_until 60 grep -qs '^check ' "$1"
}
probe_stop() {
  touch "$PREFIX/drive_c/probe.stop"
  wait_until 30 eval '! job_running "$PROBE_PID"'
  tr -d '\r' <"$1" | grep '^checks '
}
# seconds_since EPOCHREALTIME: the seconds from then to now, to a tenth.
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", b - a }'; }
# answered SUMMARY SECONDS: every check of the probe saw a window that answered within
# the second and that Windows would not call hung, and the checks kept coming over a
# run of SECONDS: at least 3/4 of one a quarter second (the answer's own time and a
# loaded machine stretch each a little), 4 at the least. A probe that lost the window
# or stopped early makes fewer.
answered() {
  local summary="$1" min checks hung slow
  min="$(awk -v s="$2" 'BEGIN { m = int(0.75 * s / 0.25); printf "%d\n", m < 4 ? 4 : m }')"
  read -r _ checks _ hung _ slow _ <<<"$summary"
  [ "${checks:-0}" -ge "$min" ] && [ "$hung" = 0 ] && [ "$slow" = 0 ]
}
# watch_progress SECONDS: until the install leaves its Installing screen (or the
# deadline), reads the bar as a reader does, again and again: its percentage in
# PERCENTS, and in FILLS the white pixels of the bar's middle row on the screen just
# after that reading (the bar's rectangle is the one the reader is given).
progress_shown() { reader | grep -qE '^progressbar "INSTALANDO…" value "[0-9]+ %"'; }
watch_progress() {
  local deadline=$((SECONDS + $1)) tree p x y w h
  PERCENTS=()
  FILLS=()
  WIDTHS=()
  while [ "$SECONDS" -lt "$deadline" ]; do
    tree="$(reader --places)"
    read -r p x y w h <<<"$(printf '%s\n' "$tree" |
      sed -n 's/.* value "\([0-9]*\) %".* at \([0-9]*\) \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4 \5/p' | head -n1)"
    if [ -n "$h" ]; then
      FILLS+=("$(count_colour "$x" $((y + h / 2)) "$w" 1 255 255 255 40)")
      PERCENTS+=("$p")
      WIDTHS+=("$w")
      [ "${#PERCENTS[@]}" = 1 ] && screenshot installing-progress >/dev/null
    elif [ -n "$tree" ] && ! printf '%s\n' "$tree" | head -n1 | grep -qF -e '"CONFIGURACIÓN"' -e '"INSTALANDO'; then
      return 0
    fi
  done
  return 1
}
# climbing PERCENT...: the readings never go back, hold two values at least, and one
# strictly between 0 and 90 (the unpacking under way, not only its start or its end).
climbing() {
  local p last=-1 values=0 between=no
  for p in "$@"; do
    [ "$p" -lt "$last" ] && return 1
    [ "$p" -gt "$last" ] && values=$((values + 1))
    [ "$p" -gt 0 ] && [ "$p" -lt 90 ] && between=yes
    last="$p"
  done
  [ "$values" -ge 2 ] && [ "$between" = yes ]
}
# bar_widens: the bar's white fill, counted right after each reading, lies between the
# widths that reading and the next one stand for (a few pixels either way for the
# rounded ends; the fill is never narrower than its rounding), for two readings at
# least, never narrows and ends wider than it began (it holds still at 90 % while the
# program is flushed). WIDER says what was compared.
bar_widens() {
  local i lo hi checked=0 last=-1 first=""
  WIDER=""
  for ((i = 0; i + 1 < ${#PERCENTS[@]}; i++)); do
    # The next reading must still show the bar: the fill was counted while it was up.
    [ "${WIDTHS[i + 1]:-0}" -gt 0 ] || continue
    lo=$((WIDTHS[i] * PERCENTS[i] / 100 - 4))
    hi=$((WIDTHS[i] * PERCENTS[i + 1] / 100 + 20))
    WIDER="$WIDER${WIDER:+, }${FILLS[i]} px at ${PERCENTS[i]}-${PERCENTS[i + 1]} % (want $lo to $hi)"
    [ "${FILLS[i]}" -ge "$lo" ] && [ "${FILLS[i]}" -le "$hi" ] && [ "${FILLS[i]}" -ge "$last" ] || return 1
    last="${FILLS[i]}"
    first="${first:-$last}"
    checked=$((checked + 1))
  done
  [ "$checked" -ge 2 ] || { WIDER="${WIDER:-no reading} (too few readings with the bar after them)"; return 1; }
  [ "$last" -gt "$first" ] || { WIDER="$WIDER (never wider than at first)"; return 1; }
}
# fill_folder DIR: what a program writes into its folder over time, a cache of 10000
# small files. The product's own folder goes whole, so the uninstall then runs for
# seconds (5000 with the 1 GB program took 2.6 s here; 100000 ran past four minutes on
# a loaded machine), long enough for a window that waits on it to be seen not answering.
fill_folder() {
  local d
  for d in $(seq 40); do
    mkdir -p "$1/cache/$d" && (cd "$1/cache/$d" && seq -f 'entrada-%g.dat' 250 | xargs touch) || return 1
  done
}
scenario_long_install() {
  cp "$HANG_PROBE" "$PREFIX/drive_c/hang_probe.exe"
  EXE="$SLOW_EXE"
  CARRIED_PROGRAM="$KESTRUNE_REPO/build/x64/slow_program/kestrune.exe"
  local summary started took folder
  STEP="first frame"
  expect "the 1 GB twin reaches INSTALAR" --why 'step: $STEP; output: $(output)' -- \
    eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20' || return 99
  probe_start "$WORK_DIR/install.probe"
  # A reader listening as the install runs hears the bar's value move.
  reader --events 120000 --until 'event focus "ESCRITORIO"' >"$WORK_DIR/install.events" &
  local listener=$!
  press INSTALAR
  started=$EPOCHREALTIME
  # Closed now, the install would be cut off halfway: once the bar shows, the caption's
  # close button and Alt+F4 are tried beside the readings below; they must be ignored.
  window_gone() { ! has_window "$TITLE"; }
  rm -f "$WORK_DIR/close.tried"
  (wait_until 60 progress_shown && close_by_title_bar "$SCREEN_W" && xdotool key alt+F4 &&
    if on_screen "INSTALANDO…"; then echo during >"$WORK_DIR/close.tried"; else echo after >"$WORK_DIR/close.tried"; fi) &
  local closer=$!
  watch_progress 240
  expect "a long install shows how far it is under INSTALANDO…: percentages that climb (${PERCENTS[*]})" \
    --why 'reader: $(reader | head -n 4)' -- climbing "${PERCENTS[@]}"
  expect "the bar under INSTALANDO… fills wider as the percentage climbs" \
    --why '$WIDER; readings: ${PERCENTS[*]}; filled: ${FILLS[*]}' -- bar_widens
  wait "$closer" 2>/dev/null
  wait "$listener" 2>/dev/null
  local heard
  heard="$(sed -n 's/^event valuechange "INSTALANDO…" "\([0-9]*\) %"$/\1/p' "$WORK_DIR/install.events" | tr '\n' ' ')"
  # The client reads the value when an event reaches it, and Wine hands a hook's events
  # over late and not always in order, so their order proves nothing: what must hold is
  # that the bar's changes are announced, with values of the unpacking under way.
  # shellcheck disable=SC2086 # one number a reading
  expect "a reader hears the progress bar's value change, with values under way ($heard)" \
    --why 'events: $(grep -c . "$WORK_DIR/install.events") lines, $(grep -m3 valuechange "$WORK_DIR/install.events")' -- \
    climbing $(printf '%s\n' $heard | sort -n | uniq)
  expect "the caption's close button and Alt+F4 were tried during the install" \
    --why 'tried: $(cat "$WORK_DIR/close.tried" 2>/dev/null || echo never)' -- grep -qx during "$WORK_DIR/close.tried"
  expect "the window is still up after them" -- eval '! window_gone'
  expect "the long install ends on the Completed screen" --why 'output: $(output)' -- \
    wait_screen "¡INSTALACIÓN COMPLETADA!" 240
  took="$(seconds_since "$started")"
  summary="$(probe_stop "$WORK_DIR/install.probe")"
  expect "the window answered every quarter second of the ${took} s install ($summary)" \
    --why 'probe: $(tail -n 5 "$WORK_DIR/install.probe")' -- answered "$summary" "$took"
  folder="$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  expect_installed "$folder"
  press SALIR
  wait_exit "$LOG" 30 >/dev/null

  expect "the program's folder holds the 10000 files it wrote" -- fill_folder "$(unix_path "$folder")"
  expect "the 1 GB twin reaches SÍ, ELIMINAR" --why 'output: $(output)' -- \
    eval 'launch && press DESINSTALAR && wait_screen "¿ELIMINAR APLICACIÓN?" 20' || return 99
  probe_start "$WORK_DIR/uninstall.probe"
  press "SÍ, ELIMINAR"
  started=$EPOCHREALTIME
  expect "the uninstall of the 1 GB program and its files ends on SISTEMA LIMPIO" -- wait_screen "SISTEMA LIMPIO" 240
  took="$(seconds_since "$started")"
  summary="$(probe_stop "$WORK_DIR/uninstall.probe")"
  # Under a second, an uninstall run inside a frame would answer the probe in time.
  expect "the uninstall runs for seconds (${took} s)" -- awk -v s="$took" 'BEGIN { exit !(s >= 2) }'
  expect "the window answered every quarter second of the ${took} s uninstall ($summary)" \
    --why 'probe: $(tail -n 5 "$WORK_DIR/uninstall.probe")' -- answered "$summary" "$took"
  expect_not_installed "$folder"
  press SALIR
  check_eq "SALIR after the uninstall ends with 0" 0 "$(wait_exit "$LOG" 30)"
}

# other_version VERSION: this commit built again as VERSION, in a scratch clone whose
# project version alone was changed (the x64 twin only); prints its installer.
other_version() {
  local clone="$KESTRUNE_REPO/build/version-$1"
  rm -rf "$clone"
  git clone --quiet "$KESTRUNE_REPO" "$clone" || return 1
  sed -i "s/^project(kestrune_installer VERSION [0-9.]*/project(kestrune_installer VERSION $1/" "$clone/CMakeLists.txt"
  grep -q "VERSION $1 " "$clone/CMakeLists.txt" || return 1
  # The dependencies this checkout fetched, not fetched again.
  ln -s "$KESTRUNE_REPO/.deps" "$clone/.deps"
  (cd "$clone" && cmake --preset x64 >"$clone.log" 2>&1 &&
    cmake --build --preset x64 --target kestrune_setup >>"$clone.log" 2>&1) || return 1
  echo "$clone/build/dist/kestrune-setup-x64.exe"
}
# run_setup EXE ARG...: a silent run of EXE from C:\, started with exactly that line.
run_setup() {
  cp "$1" "$PREFIX/drive_c/setup-other.exe"
  launch_line "$PREFIX" "\"C:\\setup-other.exe\" ${*:2}" "$LOG"
}
scenario_other_versions() {
  local version older newer
  version="$(project_version)"
  older="$(other_version 1.0.9)"
  expect "this commit builds as 1.0.9 in a scratch clone" --why '$(tail -n 20 "$KESTRUNE_REPO/build/version-1.0.9.log")' -- \
    test -x "$older" || return 99
  newer="$(other_version 1.0.11)"
  expect "this commit builds as 1.0.11 in a scratch clone" --why '$(tail -n 20 "$KESTRUNE_REPO/build/version-1.0.11.log")' -- \
    test -x "$newer" || return 99

  check_eq "1.0.9 installs" 0 "$(run_setup "$older" /S)"
  check_eq "its entry names 1.0.9" 1.0.9 "$(entry_version)"
  check_eq "this $version over 1.0.9 (older as numbers) upgrades" 0 "$(silent_run /S)"
  check_eq "the entry names $version" "$version" "$(entry_version)"
  check_eq "1.0.11 over $version upgrades" 0 "$(run_setup "$newer" /S)"
  check_eq "the entry names 1.0.11" 1.0.11 "$(entry_version)"
  local folder stamp
  folder="$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  stamp="$(files_stamp "$(unix_path "$folder")/kestrune.exe" "$(unix_path "$folder")/kestrune_setup.exe")" ||
    fail "1.0.11's files are read before the run" "$stamp"
  check_eq "this $version over 1.0.11 changes nothing and ends with 1638" 1638 "$(silent_run /S)"
  check_eq "1.0.11 stays listed" 1.0.11 "$(entry_version)"
  check_eq "1.0.11's files are untouched" "$stamp" \
    "$(files_stamp "$(unix_path "$folder")/kestrune.exe" "$(unix_path "$folder")/kestrune_setup.exe")"
  expect "the window over 1.0.11 asks first, naming both versions" --why 'reader: $(reader | head -n 4); output: $(output)' -- \
    eval 'launch && press COMENZAR && wait_screen "CONFIGURACIÓN" 20 && press INSTALAR &&
      wait_screen "HAY UNA VERSIÓN MÁS NUEVA" 60 && reader_shows "Está instalada la versión 1.0.11; este instalador trae la $version."'
  # Ended by its own close, not by the session's end below, which would end a window
  # that never closed as well.
  check_eq "closed on the question, the window ends with 0" 0 "$(close_installer)"
  end_session "$PREFIX"
  check_eq "asked and closed, 1.0.11 stays" 1.0.11 "$(entry_version)"
  check_eq "/ALLOWDOWNGRADE takes $version back over 1.0.11" 0 "$(silent_run /S /ALLOWDOWNGRADE)"
  check_eq "the entry names $version again" "$version" "$(entry_version)"
  check_eq "the quiet uninstall ends with 0" 0 \
    "$(launch_line "$PREFIX" "$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)" "$LOG")"
  # What any version's install makes, each still there named: its folder, the Start
  # menu entry, the record, the Installed-apps entry, the file type, the "Open with"
  # entry and each extension's key; a key that cannot be read counts as left.
  local extensions
  extensions="$(sed -n 's/^set(KESTRUNE_FILE_EXTENSIONS \(.*\))$/\1/p' "$KESTRUNE_REPO/CMakeLists.txt")"
  left_of_any_version() {
    local classes name
    [ -n "$extensions" ] || echo "(no extensions read from CMakeLists.txt)"
    [ ! -e "$(unix_path "$folder")" ] || echo "the folder $folder"
    [ ! -e "$(start_menu_entry)" ] || echo "the Start menu entry"
    [ "$(reg_dump "$PREFIX" "$RECORD")" = "(absent)" ] || echo "the record $RECORD"
    [ "$(reg_dump "$PREFIX" "$ENTRY")" = "(absent)" ] || echo "the entry $ENTRY"
    classes="$(reg_dump "$PREFIX" 'Software\Classes')" || { echo "$classes"; return; }
    for name in KESTRUNE.STUDIO.File 'Applications\kestrune.exe' $extensions; do
      ! printf '%s\n' "$classes" | grep -qixF "[HKEY_CURRENT_USER\\Software\\Classes\\$name]" ||
        echo "the key Software\\Classes\\$name"
    done
  }
  nothing_of_any_version() { [ -z "$(left_of_any_version)" ]; }
  expect "nothing of any version is left: folder, Start menu entry and keys" --why 'left: $(left_of_any_version)' -- \
    wait_until 30 nothing_of_any_version
  rm -rf "$KESTRUNE_REPO/build/version-1.0.9" "$KESTRUNE_REPO/build/version-1.0.11"
}

e2e_begin "${2:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
WORK_DIR="$(mktemp -d)"
cleanup() {
  stop_job "${APP_PID:-}"
  stop_job "${PROBE_PID:-}"
  rm -rf "$WORK_DIR"
  stop_job -9 "${PROGRAM_PID:-}"
  WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
  [ -n "${SECOND_DRIVE:-}" ] && rm -rf "$SECOND_DRIVE"
  if [ -n "${KEEP_PREFIX:-}" ]; then echo "prefix kept: $PREFIX"; else wine_drop_prefix "$PREFIX"; fi
  stop_xvfb
  rm -f "$LOG" "$LOG.status"
}
trap cleanup EXIT

echo "$SCENARIO"
"scenario_${SCENARIO//[-.]/_}"
# A scenario stops early (return 99) only when a step it needs failed, which was
# recorded; that the checks after it never ran is recorded too.
if [ "$?" = 99 ]; then
  fail "the $SCENARIO scenario reached its end" "a step it needed failed, and the checks after it did not run"
fi
e2e_summary

# Shared helpers of the end-to-end tests: a private Xvfb, a throwaway Wine prefix,
# checks that count and explain themselves, and waits with deadlines (never sleeps
# of a fixed length standing in for a condition).
source "$(dirname "${BASH_SOURCE[0]}")/../wine/wine-env.sh"

E2E_PASSED=0
E2E_FAILED=0
E2E_SKIPPED=0
SCREENSHOTS="${SCREENSHOTS:-$KESTRUNE_REPO/build/screenshots}"
mkdir -p "$SCREENSHOTS"

pass() { E2E_PASSED=$((E2E_PASSED + 1)); echo "  ok   $1"; }
fail() { E2E_FAILED=$((E2E_FAILED + 1)); echo "  FAIL $1"; [ -n "${2:-}" ] && echo "       $2"; return 0; }

# skip NAME WHY: a check that could not run here, counted and shown, never a pass.
skip() { E2E_SKIPPED=$((E2E_SKIPPED + 1)); echo "  SKIP $1"; [ -n "${2:-}" ] && echo "       $2"; return 0; }

# Processes this shell started are signalled and asked after only while they are
# still its running jobs. One that ended is reaped and its PID goes back to the
# system: with 32768 PIDs and suites side by side, a remembered PID soon names
# another suite's process (once, its wineserver, and its installer ended with 1).
job_running() { [ -n "${1:-}" ] && jobs -pr | grep -qx -- "$1"; }
# stop_job [-SIGNAL] PID...: signals each PID that is still a running job of ours.
stop_job() {
  local sig=-TERM pid
  case "${1:-}" in -*) sig="$1"; shift ;; esac
  for pid in "$@"; do job_running "$pid" && kill "$sig" "$pid" 2>/dev/null; done
  return 0
}

# check NAME EXPECTED SEEN
check_eq() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "expected: $2 | saw: $3"; fi
}

# expect NAME [--why TEXT] -- COMMAND...: passes NAME when COMMAND succeeds. Else
# fails it with TEXT, expanded at that moment (single-quote it to show the state
# at the failure: '$(head -c 400 "$log")'), and a screenshot of the screen.
expect() {
  local name="$1" why="" shot
  shift
  if [ "${1:-}" = --why ]; then
    why="$2"
    shift 2
  fi
  [ "${1:-}" = -- ] && shift
  if [ "$#" -eq 0 ]; then
    fail "$name" "expect was given no command to run"
    return 1
  fi
  if "$@"; then
    pass "$name"
    return 0
  fi
  [ -n "$why" ] && why="$(eval "printf '%s' \"$why\"" 2>&1)"
  if [ -n "${DISPLAY:-}" ]; then
    shot="$(screenshot "failed-$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '-' | cut -c1-60)")"
    why="${why:+$why; }see $shot"
  fi
  fail "$name" "$why"
  return 1
}

# Starts a private Xvfb and exports DISPLAY.
start_xvfb() {
  local fifo display
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 20 display <"$fifo" || { rm -f "$fifo"; echo "e2e: Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$display"
}

stop_xvfb() {
  job_running "${XVFB_PID:-}" && stop_job "$XVFB_PID" && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false at the deadline.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# The path of tests/e2e/x_probe.c built for this machine (once per build tree).
x_probe() {
  local probe="$KESTRUNE_REPO/build/x_probe"
  if [ ! -x "$probe" ] || [ "$KESTRUNE_REPO/tests/e2e/x_probe.c" -nt "$probe" ]; then
    mkdir -p "$KESTRUNE_REPO/build"
    cc -O2 -o "$probe" "$KESTRUNE_REPO/tests/e2e/x_probe.c" -lX11 || return 1
  fi
  echo "$probe"
}

# welcome_points [WIDTH HEIGHT]: "X Y R G B" five times over, screen points where the
# maximized Welcome screen (on a WIDTHxHEIGHT screen, 1920x1080 unless given, under
# Wine's own caption) shows its picture and nothing else of the layout (no text, no
# button), with the colour the picture stretched over the client area has there: what
# `x_probe picture` waits for, the first frame as the user sees it.
welcome_points() {
  local w="${1:-1920}" h="${2:-1080}" caption=19 x y out="" rgb
  for at in "0.1375 0.3667" "0.6870 0.3667" "0.3432 0.7407" "0.8854 0.1852" "0.5208 0.3889"; do
    read -r x y <<<"$(awk -v a="${at% *}" -v b="${at#* }" -v w="$w" -v h="$h" 'BEGIN { printf "%d %d", a * w, b * h }')"
    rgb="$(convert "$KESTRUNE_REPO/assets/icon.jpg" -resize "${w}x$((h - caption))!" -format \
      "%[fx:int(255*p{$x,$((y - caption))}.r+0.5)] %[fx:int(255*p{$x,$((y - caption))}.g+0.5)] %[fx:int(255*p{$x,$((y - caption))}.b+0.5)]" info:)" || return 1
    out="$out $x $y $rgb"
  done
  echo "$out"
}

# The version this checkout builds (its CMake project's).
project_version() { sed -n 's/^project(kestrune_installer VERSION \([0-9.]*\).*/\1/p' "$KESTRUNE_REPO/CMakeLists.txt"; }

# The log every window run appends to, in the prefix's temporary folder (Wine's %TEMP%).
window_log() { echo "$PREFIX/drive_c/users/${USER:-$(id -un)}/Temp/kestrune_setup.log"; }

# Window id of the window whose title is exactly $1, or nothing.
window_by_title() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1
}

has_window() { [ -n "$(window_by_title "$1")" ]; }

# Prints "R G B" of the screen pixel at X Y.
pixel_at() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}

screenshot() {
  import -window root "$SCREENSHOTS/$1.png" 2>/dev/null
  echo "$SCREENSHOTS/$1.png"
}

# start_installer EXE PREFIX LOG: starts the exe in the prefix from its own folder;
# sets APP_PID; its output goes to LOG and its exit status, once it ends, to LOG.status.
start_installer() {
  local exe="$1" prefix="$2" log="$3"
  rm -f "$log.status"
  (
    cd "$(dirname "$exe")" && WINEPREFIX="$prefix" "$WINE64" "$exe" "${@:4}" >"$log" 2>&1
    echo $? >"$log.status"
  ) &
  APP_PID=$!
}

# new_user_prefix: a fresh prefix in PREFIX with Windows' default preferences of a
# new user (keyboard cues off), its server settled.
new_user_prefix() {
  PREFIX="$(wine_fresh_prefix)" || return 1
  WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v UserPreferencesMask /t REG_BINARY \
    /d 9e1e078012000000 /f >/dev/null 2>&1
  WINEPREFIX="$PREFIX" wineserver -w
}

# wait_exit LOG SECONDS: prints the exit status of the program started with LOG,
# or "running" at the deadline.
wait_exit() {
  local log="$1"
  if wait_until "$2" test -s "$log.status"; then cat "$log.status"; else echo running; fi
}

# summary LABEL: the closing line every suite prints, skips counted apart.
summary() {
  echo "$1: $E2E_PASSED passed, $E2E_FAILED failed, $E2E_SKIPPED skipped"
}

e2e_summary() {
  summary "${E2E_SUITE:-e2e}"
  [ "$E2E_FAILED" -eq 0 ]
}

TITLE="INSTALADOR OFICIAL KESTRUNE-STUDIO"
RECORD='Software\Quorvel\kestrune_studio'
ENTRY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel.kestrune_studio'
A11Y_CLIENT="$KESTRUNE_REPO/build/x64/tests/windows/a11y_client.exe"
# What the x64 installer carries, byte for byte.
CARRIED_PROGRAM="$KESTRUNE_REPO/build/x64/sample_app/kestrune.exe"

# A screen reader's view of the installer's window (tests/windows/a11y_client.cpp),
# from another process of the prefix, as Narrator or NVDA see it: a first line with
# the window's name and the screen's title, then one line per widget.
reader() { WINEPREFIX="$PREFIX" timeout 90 "$WINE64" "$A11Y_CLIENT" "$@" 2>/dev/null | tr -d '\r'; }
reader_shows() { reader | grep -qF "$1"; }
# on_screen TITLE: the screen shown has the title TITLE (its first text), or one
# that starts with it.
on_screen() { reader | head -n1 | grep -qF "\"$TITLE\" \"$1"; }
# focused NAME: the widget a reader calls NAME has the keyboard focus.
focused() { reader | grep -F "focused" | grep -qF "\"$1\""; }
# wait_screen TITLE [SECONDS]: on_screen within the deadline (60 s).
wait_screen() { wait_until "${2:-60}" on_screen "$1"; }

# centre_of NAME: "X Y", the screen pixel in the middle of the widget a reader calls
# NAME; nothing when the screen shown has none. The widgets' own rectangles, as the
# installer reports them: nothing of the layout is worked out again here.
centre_of() {
  reader --places | awk -v want="\"$1\"" '
    { line = $0; sub(/^[a-z]+ /, "", line) }
    index(line, want " ") == 1 && $(NF - 4) == "at" { printf "%d %d\n", $(NF - 3) + $(NF - 1) / 2, $(NF - 2) + $NF / 2; exit }'
}
# found NAME: the widget NAME is on the screen shown; its centre in AT.
found() { AT="$(centre_of "$1")" && [ -n "$AT" ]; }
# press NAME: the pointer presses the rounded button NAME (waiting up to 20 s for it
# to be drawn) once it shows its hover fill.
press() { wait_until 20 found "$1" && press_button $AT; }
# click_widget NAME: a click in the middle of the widget NAME (the folder field, its button).
click_widget() { wait_until 20 found "$1" && click_at $AT; }

# unix_path 'C:\A\B': the prefix's own file for a path on drive C.
unix_path() {
  local p="${1#[Cc]:}"
  printf '%s/drive_c%s\n' "$PREFIX" "${p//\\//}"
}

# expect_installed FOLDER: what a finished install leaves for FOLDER (a Windows path).
expect_installed() {
  local folder="$1" unix
  unix="$(unix_path "$1")"
  expect "installed in $folder: the program, byte for byte the carried one" --why '$(ls -l "$unix" 2>&1)' -- \
    cmp -s "$unix/kestrune.exe" "$CARRIED_PROGRAM"
  expect "installed in $folder: the installer's copy beside it" -- test -f "$unix/kestrune_setup.exe"
  check_eq "installed in $folder: InstallDir records the folder" "$folder" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  check_eq "installed in $folder: the open command runs the installed program" "\"$folder\\kestrune.exe\" \"%1\"" \
    "$(reg_text "$PREFIX" 'Software\Classes\KESTRUNE.STUDIO.File\shell\open\command' @)"
  check_eq "installed in $folder: \".sid\" names the file type" "KESTRUNE.STUDIO.File" \
    "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"
  check_eq "installed in $folder: the Installed-apps entry's uninstaller is the copy" \
    "\"$folder\\kestrune_setup.exe\" /UNINSTALL" "$(reg_text "$PREFIX" "$ENTRY" UninstallString)"
}

# expect_not_installed FOLDER: nothing of an install for FOLDER is left.
expect_not_installed() {
  local folder="$1"
  check_eq "not installed: no install record" "" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  check_eq "not installed: \".sid\" names no file type" "" "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)"
  check_eq "not installed: no Installed-apps entry" "" "$(reg_text "$PREFIX" "$ENTRY" DisplayName)"
  expect "not installed: $folder is gone" --why '$(ls -la "$(unix_path "$folder")" 2>&1)' -- \
    test ! -e "$(unix_path "$folder")"
}

# silent_install FOLDER: the installer run as a deployment tool runs it; its status.
silent_install() {
  (cd "$(dirname "$EXE")" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" "$EXE" /S "/D=$1" >/dev/null 2>&1)
  echo $?
}

# count_colour X Y W H R G B TOLERANCE: how many screen pixels of the rectangle lie
# within TOLERANCE of the colour in every channel. With COLOUR_SOURCE set to a
# screenshot's file, counts in that picture instead of on the screen.
count_colour() {
  # Off the screen itself: only the rectangle is read (quick even on a 4K screen).
  if [ -z "${COLOUR_SOURCE:-}" ]; then
    "$(x_probe)" count "$@"
    return
  fi
  convert "$COLOUR_SOURCE" -crop "$3x$4+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' |
    awk -v r="$5" -v g="$6" -v b="$7" -v t="$8" '
      function d(a, b) { return a > b ? a - b : b - a }
      d($1, r) <= t && d($2, g) <= t && d($3, b) <= t { n++ }
      END { print n + 0 }'
}

# run_middle X Y0 R G B MIN: the row in the middle of the first run of at least MIN
# pixels within 3 of the colour, in column X from row Y0 down; nothing if none.
run_middle() {
  import -window root -crop "1x$((SCREEN_H - $2))+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\):.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3 \4/p' |
    awk -v y0="$2" -v r="$3" -v g="$4" -v b="$5" -v min="$6" '
      function d(a, b) { return a > b ? a - b : b - a }
      { if (d($2, r) <= 3 && d($3, g) <= 3 && d($4, b) <= 3) { if (n == 0) start = $1; n++ } else { if (n >= min) exit; n = 0 } }
      END { if (n >= min) printf "%d\n", y0 + start + n / 2 }'
}

# brightest X Y W: the largest channel value of the W pixels of row Y from column X.
brightest() {
  import -window root -crop "$3x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' |
    awk '{ for (i = 1; i <= 3; i++) if ($i > m) m = $i } END { printf "%d\n", m }'
}

# click X Y: moves the pointer there, then presses and releases the left button.
click_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.05
  xdotool click 1
}

# launch_line PREFIX LINE ERR: LINE started exactly as a Windows program starts
# another (no quoting in between), from C:\ of the prefix, its stderr in ERR; prints
# the whole exit code, which a POSIX parent sees cut to its low 8 bits.
launch_line() {
  local prefix="$1" line="$2" err="$3"
  cp -n "$KESTRUNE_REPO/build/x64/tests/windows/launch_line.exe" "$prefix/drive_c/launch_line.exe"
  printf '%s\n' "$line" >"$prefix/drive_c/line.txt"
  (cd "$prefix/drive_c" && WINEPREFIX="$prefix" timeout 600 "$WINE64" 'C:\launch_line.exe' 'C:\line.txt' 2>"$err") |
    tr -d '\r' | sed -n 's/^exit code //p'
}

# end_session PREFIX: the prefix's Wine server, and what the last window left running
# with it, ended and waited for (the registry saved), so that the next `reg` starts a
# server of its own instead of reaching one that is shutting down (a `reg` then fails
# with no word).
end_session() {
  WINEPREFIX="$1" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$1" timeout 60 wineserver -w >/dev/null 2>&1
  return 0
}

# reg_dump PREFIX KEY [HIVE]: the whole key under HKCU (or HIVE) as reg export writes
# it (values and subkeys, UTF-8), "(absent)" when there is none. When reg itself fails
# for any other reason it prints a text saying so and fails, so that no check of
# "nothing there" or "as it was" can pass on a broken reg.
reg_dump() {
  local prefix="$1" key="$2" hive="${3:-HKCU}" out said
  out="$(mktemp)"
  if ! said="$(WINEPREFIX="$prefix" "$WINE64" reg export "$hive\\$key" "$(WINEPREFIX="$prefix" winepath -w "$out" 2>/dev/null)" /y 2>&1)"; then
    rm -f "$out"
    case "$said" in
      *"Unable to find the specified registry key"*) echo "(absent)"; return 0 ;;
      *) echo "(reg export of $key failed: $said)"; return 2 ;;
    esac
  fi
  iconv -f UTF-16LE -t UTF-8 "$out" 2>/dev/null | tr -d '\r'
  rm -f "$out"
}

# A text value of the registry under HKCU, through reg export (UTF-16, every
# character kept): prints the data of value NAME ("@" for the default value), nothing
# when the key or the value is absent, and reg_dump's text when reg failed.
reg_text() {
  local prefix="$1" key="$2" name="$3" dump
  dump="$(reg_dump "$prefix" "$key")" || { echo "$dump"; return 2; }
  [ "$dump" = "(absent)" ] && return 0
  printf '%s\n' "$dump" | awk -v name="$name" '
    BEGIN { want = (name == "@") ? "@=" : "\"" name "\"=" }
    index($0, want) == 1 { v = substr($0, length(want) + 1); gsub(/^"|"$/, "", v); gsub(/\\\\/, "\\", v); gsub(/\\"/, "\"", v); print v; exit }'
}

# A frame with the picture has been presented: a pixel in the middle of the client
# area is neither the clear colour, nor black, nor Wine's white before the first frame.
first_frame_shown() {
  local rgb
  rgb="$(pixel_at 960 619)"
  [ -n "$rgb" ] && [ "$rgb" != "0 0 0" ] && [ "$rgb" != "12 12 12" ] && [ "$rgb" != "255 255 255" ]
}

# press_button X Y: points at a rounded button and clicks once the button shows its
# hover fill (90, 90, 90), so the installer has seen the pointer before the press.
press_button() {
  xdotool mousemove "$1" "$2"
  if ! wait_until 10 button_hovered "$1" "$2"; then
    # A window that appeared under a still pointer gets no motion: nudge it.
    xdotool mousemove_relative 1 1 mousemove "$1" "$2"
    wait_until 10 button_hovered "$1" "$2" || return 1
  fi
  xdotool click 1
}

button_hovered() {
  [ "$(count_colour $(($1 - 60)) $(($2 - 16)) 30 10 90 90 90 4)" -gt 150 ]
}

# Closes the maximized window with the close button of its title bar (Wine draws
# the caption itself here), the way a user does: WM_CLOSE through the system menu
# command, with no keyboard state left behind for the next window.
close_by_title_bar() {
  local screen_w="${1:-1920}"
  xdotool mousemove $((screen_w - 10)) 8 click 1
}

# With no window manager, a window that lost activation to a console window (the
# PowerShell of the shortcut) stays inactive, and its next click only activates it.
# A user clicks back into the window first; so do the tests: a click on the empty
# bottom-left corner, then a wait for Wine's caption to turn active (blue).
caption_active() { [ "$(pixel_at 600 8)" = "50 150 250" ]; }
activate_window() {
  caption_active && return 0
  xdotool mousemove 5 "$((${1:-1080} - 5))" click 1
  wait_until 10 caption_active
}

# The particles move on every frame: two looks at the screen that differ show that
# the installer is drawing again (it draws nothing while an operation blocks it).
# animating [SECONDS]: the looks that far apart (0.1 s; longer where frames are slow).
animating() {
  local a b
  a="$(import -window root -crop 1920x600+0+400 +repage -depth 8 rgb:- 2>/dev/null | md5sum)"
  sleep "${1:-0.1}"
  b="$(import -window root -crop 1920x600+0+400 +repage -depth 8 rgb:- 2>/dev/null | md5sum)"
  [ "$a" != "$b" ]
}

# e2e_begin EXE: the installer's absolute path in EXE, a private Xvfb of
# SCREEN_W x SCREEN_H and a fresh prefix in PREFIX; on failure prints the summary
# and exits. The caller's cleanup trap ends both.
e2e_begin() {
  EXE="$1"
  [ -f "$EXE" ] && EXE="$(cd "$(dirname "$EXE")" && pwd)/$(basename "$EXE")"
  if [ ! -f "$EXE" ]; then
    echo "e2e: no installer at $EXE" >&2
    fail "installer exists" "expected: $EXE"
    e2e_summary
    exit 1
  fi
  start_xvfb "${SCREEN_W}x${SCREEN_H}x24" || { fail "Xvfb starts"; e2e_summary; exit 1; }
  PREFIX="$(wine_fresh_prefix)" || { fail "wine prefix"; e2e_summary; exit 1; }
  # The prefix's server and desktop come up before the installer's first window, as
  # on a user's machine (a first window racing their start under load can fail).
  WINEPREFIX="$PREFIX" "$WINE64" cmd /c exit >/dev/null 2>&1
  # Windows' default preferences: Wine's own turn keyboard cues on, which would show
  # focus rings to the mouse user every probe here plays.
  WINEPREFIX="$PREFIX" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v UserPreferencesMask /t REG_BINARY \
    /d 9e1e078012000000 /f >/dev/null 2>&1
}

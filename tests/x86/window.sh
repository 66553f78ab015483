#!/bin/bash
# The shipped 32-bit product's window, seen: build/dist/kestrune-setup-x86.exe with
# /CPU inside the emulated i386 root, on a private Xvfb, maximized as users see it.
# Its first frame must show the picture, its discs must move, and the window must
# close through WM_CLOSE (Alt+F4) with 0; the screenshot stays under
# build/screenshots/. (tests/x86/screens.sh holds its screens against the x64
# twin's.) A run whose output shows the emulator's
# own crash runs once more, and says so. Ends with "x86-window: N passed, N failed,
# N skipped".
set -u
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
emulation="$repo/scripts/x86-emulation.sh"
X86_EXE="$repo/build/dist/kestrune-setup-x86.exe"
work="$repo/build/x86-window"
RETRIES=0

finish() {
  stop_xvfb
  echo "  (${RETRIES} window run(s) again after a crash of Wine under emulation)"
  summary x86-window
  exit 0
}
[ -f "$X86_EXE" ] || { fail "the product is built" "missing: $X86_EXE"; finish; }
"$emulation" setup >/dev/null 2>&1 || { fail "the i386 emulation is set up"; finish; }
start_xvfb 1920x1080x24 || { fail "a private X server starts"; finish; }

# Maximized, as users see it: Wine manages the window itself (Managed=N), as in the
# x64 twin's suites. (Under Debian 12's qemu 7.2 the emulated installer died within
# seconds once maximized, in a thread of its own with an exception record of
# garbage, where the x64 twin never did; the next release's qemu runs it.)
RUN='
  export WINEPREFIX=/work/prefix
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  wine /work/setup.exe /CPU >/work/out.txt 2>&1
  echo $? >/work/exit
  timeout 60 wineserver -w 2>/dev/null || timeout 10 wineserver -k 2>/dev/null'

# One run: the window up and drawing, then closed. Prints what failed, nothing on success.
window_run() {
  rm -rf "$work" && mkdir -p "$work"
  cp "$X86_EXE" "$work/setup.exe"
  cp -a "$("$emulation" template)" "$work/prefix"
  KESTRUNE_X86_ENV="DISPLAY=$DISPLAY" timeout 900 "$emulation" run --bind "$work" -- sh -c "$RUN" \
    >"$work/emulation.txt" 2>&1 &
  local runner=$!
  # The window, or the installer's end without one (its output then says why).
  wait_until 400 sh -c 'xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || test -s "$2"' _ "$TITLE" "$work/exit"
  if ! has_window "$TITLE"; then
    echo "no window titled \"$TITLE\" within 400 s (exit: $(cat "$work/exit" 2>/dev/null || echo none))"
  elif ! wait_until 120 first_frame_shown; then
    echo "the window shows no picture: pixel $(pixel_at 960 619)"
  else
    if ! wait_until 60 animating 1; then
      echo "the discs do not move"
    else
      screenshot x86-welcome-cpu >/dev/null
      xdotool key --window "$(window_by_title "$TITLE")" alt+F4 2>/dev/null
      if ! wait_until 180 test -s "$work/exit"; then
        echo "the window did not close within 180 s of Alt+F4"
      elif [ "$(cat "$work/exit")" != 0 ]; then
        echo "it ended with $(cat "$work/exit")"
      fi
    fi
  fi
  kill "$runner" 2>/dev/null
  wait "$runner" 2>/dev/null
}
# The emulator's own crashes, and Wine's desktop that did not come up in time under
# emulation (the installer's first window is then refused: "CreateWindowExW: Invalid
# window handle", seen once on a prefix's first start).
emulator_crash() {
  grep -sqaE "qemu: uncaught target signal|Assertion failed|starting debugger|CreateWindowExW: Invalid window handle" "$work/out.txt" "$work/emulation.txt"
}

started=$SECONDS
why="$(window_run)"
if [ -n "$why" ] && emulator_crash; then
  RETRIES=1
  why="$(window_run)"
fi
echo "  (the window's run under emulation took $((SECONDS - started)) s)"
if [ -z "$why" ]; then
  pass "the 32-bit product's window opens, draws Welcome with /CPU, animates and closes with 0 (see $SCREENSHOTS/x86-welcome-cpu.png)"
else
  fail "the 32-bit product's window opens, draws Welcome with /CPU, animates and closes with 0" \
    "$why; output: $(tr -d '\r\000' <"$work/out.txt" 2>/dev/null | grep -av fixme | tail -n 5 | tr '\n' ' ')"
fi
finish

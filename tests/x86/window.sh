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
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
X86_EXE="$repo/build/dist/kestrune-setup-x86.exe"
work="$repo/build/x86-window"

finish() { x86_finish x86-window "window run(s)"; }
[ -f "$X86_EXE" ] || { fail "the product is built" "missing: $X86_EXE"; finish; }
"$emulation" setup >/dev/null 2>&1 || { fail "the i386 emulation is set up"; finish; }
start_xvfb 1920x1080x24 || { fail "a private X server starts"; finish; }

# One run: the window up and drawing, then closed. Prints what failed, nothing on success.
window_run() {
  rm -rf "$work" && mkdir -p "$work"
  cp "$X86_EXE" "$work/setup.exe"
  cp -a "$("$emulation" template)" "$work/prefix"
  x86_start_window "$work"
  # The window, or the installer's end without one (its output then says why).
  wait_until 400 window_or_end "$work/exit"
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
  stop_job "$RUNNER"
  wait "$RUNNER" 2>/dev/null
}
emulator_crash() { grep -sqaE "$X86_WINDOW_CRASHES" "$work/out.txt" "$work/emulation.txt"; }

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
    "$why; output: $(x86_output "$work")"
fi
finish

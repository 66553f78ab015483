#!/bin/bash
# The 32-bit product's screens held against its x64 twin's, pixel for pixel. Both
# test builds (build/x86-twin/dist/kestrune-setup-x86-twin.exe inside the i386
# emulation, build/dist/kestrune-setup-x64.exe under wine64) start with /CPU and
# KESTRUNE_TEST_STILL (the discs where a scripted clock puts them, never moved; a
# caret that does not blink), maximized on a 1920 x 1080 Xvfb of their own, and take
# the same keys: Welcome, Configure, Completed; ConfirmUninstall, Cleaned; Error.
# Each screen is photographed once it holds still, and the client areas (Wine draws
# the captions, from each root's own fonts) are compared: at most one level apart
# on at most 0.05 % of the pixels. The pixels that differ lie along the long straight
# edges of the focused button's outlines: ImGui places an outline's fringe with the
# processor's reciprocal square root estimate (rsqrtss), which qemu computes exactly
# where the processor estimates; 60 to 380 pixels of a screen, by one level, in the
# runs made when this was written. Installing is up for a moment only and is not
# compared. Screenshots stay in
# build/screenshots/x86-screens/{x64,x86}/. Ends with "x86-screens: N passed,
# N failed, N skipped".
set -u
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
X86_EXE="$repo/build/x86-twin/dist/kestrune-setup-x86-twin.exe"
X64_EXE="$repo/build/dist/kestrune-setup-x64.exe"
work="$repo/build/x86-screens"
shots="$SCREENSHOTS/x86-screens"
SCREENS="1-welcome 2-configure 4-completed 6-confirm-uninstall 7-cleaned 5-error"

finish() { x86_finish x86-screens "run(s)"; }
for exe in "$X86_EXE" "$X64_EXE"; do
  [ -f "$exe" ] || { fail "the test builds are made" "missing: $exe"; finish; }
done
"$emulation" setup >/dev/null 2>&1 || { fail "the i386 emulation is set up"; finish; }

# A hash of what the screen shows below the caption.
screen_sum() { import -window root -crop 1920x1000+0+80 +repage -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-32; }

# still_screen NAME PREVIOUS SECONDS: waits until the screen differs from the sum
# PREVIOUS and then holds still for three looks a second apart, photographs it as
# NAME and prints its sum; nothing at the deadline.
still_screen() {
  local name="$1" previous="$2" deadline=$((SECONDS + $3)) a b count=0
  a="$(screen_sum)"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 1
    b="$(screen_sum)"
    if [ "$b" = "$a" ] && [ "$b" != "$previous" ]; then
      count=$((count + 1))
      if [ "$count" -ge 3 ]; then
        import -window root "$dir/$name.png" 2>/dev/null
        echo "$b"
        return 0
      fi
    else
      count=0
    fi
    a="$b"
  done
  import -window root "$dir/$name-never-still.png" 2>/dev/null
  return 1
}

# The keys of one screen to the next, given at the pace of a user, to the window
# once it is the active one (Wine's caption blue): with no window manager a new
# window may not have the keyboard yet. Xvfb's pointer rests where it started in
# both runs, so any hover is the same in both.
key() {
  if ! caption_active; then
    xdotool windowfocus --sync "$(window_by_title "$TITLE")" 2>/dev/null
    wait_until 30 caption_active
  fi
  xdotool key --delay 150 "$@"
}

# walk START NUMBER: one launch of the installer and the keys of that launch; START
# starts it in the background (its exit status lands in $status_file). Prints what
# failed, nothing on success; what it started is stopped.
walk() {
  walk_steps "$@"
  stop_job "$RUNNER"
  wait "$RUNNER" 2>/dev/null
}
walk_steps() {
  local start="$1" n="$2" sum=""
  "$start" "$n"
  # The window, or the installer's end without one (its output then says why).
  wait_until 400 window_or_end "$status_file"
  if ! has_window "$TITLE"; then
    echo "launch $n: no window titled \"$TITLE\" within 400 s (exit: $(cat "$status_file" 2>/dev/null || echo none))"
    return
  fi
  case "$n" in
    1)
      sum="$(still_screen 1-welcome "" 300)" || { echo "Welcome never held still"; return; }
      key Return
      sum="$(still_screen 2-configure "$sum" 120)" || { echo "Return on Welcome: Configure never held still"; return; }
      key Return
      still_screen 4-completed "$sum" 300 >/dev/null || { echo "Return on Configure: Completed never held still"; return; }
      # SALIR is two Tabs on; Return presses it. (After an Alt+F4 sent to this
      # window, the next launch's Tab, Tab, Return on Welcome ended it with 0, as if
      # Alt were still held.)
      key Tab Tab Return
      ;;
    2)
      sum="$(still_screen 1-welcome-again "" 300)" || { echo "Welcome never held still (launch 2)"; return; }
      key Tab Tab Return
      sum="$(still_screen 6-confirm-uninstall "$sum" 120)" || { echo "DESINSTALAR: the confirmation never held still"; return; }
      key Return
      still_screen 7-cleaned "$sum" 300 >/dev/null || { echo "SÍ, ELIMINAR: Cleaned never held still"; return; }
      # SALIR has the focus; Space presses it.
      key space
      ;;
    3)
      sum="$(still_screen 1-welcome-third "" 300)" || { echo "Welcome never held still (launch 3)"; return; }
      key Return
      sum="$(still_screen 2-configure-again "$sum" 120)" || { echo "Configure never held still (launch 3)"; return; }
      # Tab leaves the field, Shift+Tab comes back into it with its text selected.
      key Tab shift+Tab
      xdotool type --delay 150 'Q:\nada'
      key Return
      still_screen 5-error "$sum" 300 >/dev/null || { echo "a folder on no drive: Error never held still"; return; }
      ;;
  esac
  [ "$n" = 3 ] && xdotool key --window "$(window_by_title "$TITLE")" alt+F4 2>/dev/null
  if ! wait_until 180 test -s "$status_file"; then
    echo "launch $n: the window did not close within 180 s of Alt+F4"
  elif [ "$(cat "$status_file")" != 0 ]; then
    echo "launch $n: it ended with $(cat "$status_file")"
  fi
}

# The x86 twin, inside the emulation: the prefix lives in the bound folder, so the
# install of launch 1 is there for launch 2.
start_x86() { x86_start_window "$work/x86" KESTRUNE_TEST_STILL=1; }
start_x64() {
  rm -f "$status_file"
  KESTRUNE_TEST_STILL=1 start_installer "$work/x64/setup.exe" "$X64_PREFIX" "$work/x64/out.txt" /CPU >/dev/null
  RUNNER=$APP_PID
}

# walk_build NAME: the three launches of one build on a fresh X server and prefix.
walk_build() {
  local name="$1" n why=""
  dir="$shots/$name"
  rm -rf "$dir" "$work/$name" && mkdir -p "$dir" "$work/$name"
  start_xvfb 1920x1080x24 || { echo "no X server"; return; }
  if [ "$name" = x86 ]; then
    cp "$X86_EXE" "$work/x86/setup.exe"
    cp -a "$("$emulation" template)" "$work/x86/prefix"
    status_file="$work/x86/exit"
  else
    cp "$X64_EXE" "$work/x64/setup.exe"
    X64_PREFIX="$(wine_fresh_prefix)"
    # The prefix's server and desktop up before the first window, as in the e2e suites.
    WINEPREFIX="$X64_PREFIX" "$WINE64" cmd /c exit >/dev/null 2>&1
    status_file="$work/x64/out.txt.status"
  fi
  for n in 1 2 3; do
    why="$(walk "start_$name" "$n")"
    [ -n "$why" ] && break
  done
  if [ "$name" = x64 ]; then
    WINEPREFIX="$X64_PREFIX" wineserver -k >/dev/null 2>&1
    wine_drop_prefix "$X64_PREFIX"
  fi
  stop_xvfb
  echo "$why"
}
emulator_crash() { grep -sqaE "$X86_WINDOW_CRASHES" "$work/x86/out.txt" "$work/x86/emulation.txt"; }

started=$SECONDS
why="$(walk_build x64)"
if [ -n "$why" ]; then
  fail "the x64 twin walks the screens with keys, each held still" "$why; see $shots/x64/"
  finish
fi
pass "the x64 twin walks the screens with keys, each held still"
why="$(walk_build x86)"
if [ -n "$why" ] && emulator_crash; then
  RETRIES=1
  why="$(walk_build x86)"
fi
echo "  (the two walks took $((SECONDS - started)) s)"
if [ -n "$why" ]; then
  fail "the 32-bit twin walks the screens with keys under emulation, each held still" \
    "$why; see $shots/x86/; output: $(x86_output "$work/x86")"
  finish
fi
pass "the 32-bit twin walks the screens with keys under emulation, each held still"

# The client area of a screenshot as raw RGB: the rows below Wine's caption (its
# active blue, 50 150 250, at x = 600), as many as both shots have.
caption_rows() {
  local y
  for y in $(seq 0 80); do
    [ "$(convert "$1" -crop "1x1+600+$y" +repage -depth 8 txt:- 2>/dev/null | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')" != "50 150 250" ] &&
      { echo "$y"; return; }
  done
  echo 0
}
# compare_shots A B: prints how many pixels of the two client areas differ and by
# how much; true within the tolerance.
compare_shots() {
  local a="$1" b="$2" ca cb rows
  ca="$(caption_rows "$a")"
  cb="$(caption_rows "$b")"
  rows=$((1080 - (ca > cb ? ca : cb)))
  convert "$a" -crop "1920x$rows+0+$ca" +repage -depth 8 rgb:"$work/a.rgb"
  convert "$b" -crop "1920x$rows+0+$cb" +repage -depth 8 rgb:"$work/b.rgb"
  python3 - "$work/a.rgb" "$work/b.rgb" <<'EOF'
import sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
if len(a) != len(b) or not a:
    print("sizes differ: %d and %d bytes" % (len(a), len(b)))
    sys.exit(1)
pixels = len(a) // 3
differing = 0
worst = 0
for i in range(0, len(a), 3):
    if a[i:i + 3] != b[i:i + 3]:
        differing += 1
        worst = max(worst, abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
print("%d of %d pixels differ, by at most %d" % (differing, pixels, worst))
sys.exit(0 if worst <= 1 and differing * 2000 <= pixels else 1)
EOF
}

previous=""
for name in $SCREENS; do
  if seen="$(compare_shots "$shots/x64/$name.png" "$shots/x86/$name.png")"; then
    pass "$name: the 32-bit twin paints what the x64 twin paints ($seen)"
  else
    fail "$name: the 32-bit twin paints what the x64 twin paints" "$seen; see $shots/{x64,x86}/$name.png"
  fi
  # The comparison sees a difference where there is one: each screen of the x64
  # walk against the one before it.
  if [ -n "$previous" ]; then
    if seen="$(compare_shots "$shots/x64/$previous.png" "$shots/x64/$name.png")"; then
      fail "the comparison tells $name from $previous" "$seen"
    else
      pass "the comparison tells $name from $previous ($seen)"
    fi
  fi
  previous="$name"
done
finish

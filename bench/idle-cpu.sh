#!/usr/bin/env bash
# The installer's processor use while it sits on the Welcome screen, as a user who
# has not clicked yet leaves it: the percent of one core its process used over 10 s
# (after the first frame and 2 s to settle), as it starts for a user (the renderer its
# choice makes: the CPU here, where OpenGL is Mesa's llvmpipe, which draws on the
# processor), with OpenGL taken all the same (the test build's switch for it), and with
# /CPU. On stderr: the renderer line and the X server's and wineserver's share beside
# it, which present and relay the frames.
# Then the same minimized (through the caption's command, as a user clicks it), with
# both renderers. Prints "default P" and "cpu P" (each the median of 11 runs), "opengl P",
# "minimized P" and "minimized-cpu P"; a run that could not be measured (no window, no
# first frame, the installer gone before the end, not the renderer asked for) prints no
# figure, and says why on stderr.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../tests/e2e/lib.sh"
EXE="${EXE:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
SECONDS_MEASURED="${SECONDS_MEASURED:-10}"
start_xvfb 1920x1080x24
trap stop_xvfb EXIT
probe="$(x_probe)" || exit 1
points="$(welcome_points)" || { echo "idle-cpu: the picture's points could not be read" >&2; exit 1; }
ticks_per_second="$(getconf CLK_TCK)"
# The processes are found by the file's own name, whichever installer EXE names.
exe_name="$(basename "$EXE")"

# The CPU time (user + system, in clock ticks) of the processes whose command line
# names $1, with all their threads; with $2, only those of that Wine prefix (their
# environment names it), so that other runs on the machine count for nothing.
ticks_of() {
  local pid total=0 stat
  for pid in $(pgrep -f -- "$1"); do
    if [ -n "${2:-}" ] && ! tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$2"; then
      continue
    fi
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    # Fields after the command name in parentheses: utime is the 14th, stime the 15th.
    stat="${stat##*) }"
    read -r -a fields <<<"$stat"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
# The same for one process: this run's own X server.
ticks_of_pid() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo 0; return; }
  stat="${stat##*) }"
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}
percent() { awk -v t="$1" -v hz="$ticks_per_second" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

WINDOW_COMMAND="$KESTRUNE_REPO/build/x64/tests/windows/window_command.exe"

measure() { # NAME [ARGS...]; a NAME that begins with "minimized" is measured minimized
  local name="$1" prefix log a0 a1 x0 x1 w0 w1 why=""
  shift
  prefix="$(wine_fresh_prefix)"
  WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
  log="$(mktemp)"
  start_installer "$EXE" "$prefix" "$log" "$@"
  if ! "$probe" window "INSTALADOR OFICIAL KESTRUNE-STUDIO" 60; then
    why="no window of the installer within 60 s"
  # shellcheck disable=SC2086 # the points are five numbers a point
  elif ! "$probe" picture 60 12 $points; then
    why="no first frame within 60 s"
  elif [ "${name#minimized}" != "$name" ]; then
    cp "$WINDOW_COMMAND" "$prefix/drive_c/window_command.exe"
    if ! WINEPREFIX="$prefix" timeout 60 "$WINE64" 'C:\window_command.exe' minimize "INSTALADOR OFICIAL KESTRUNE-STUDIO" >/dev/null 2>&1; then
      why="the window could not be minimized"
    fi
  fi
  if [ -z "$why" ]; then
    sleep 2
    a0="$(ticks_of "$exe_name" "$prefix")"; x0="$(ticks_of_pid "$XVFB_PID")"; w0="$(ticks_of wineserver "$prefix")"
    sleep "$SECONDS_MEASURED"
    a1="$(ticks_of "$exe_name" "$prefix")"; x1="$(ticks_of_pid "$XVFB_PID")"; w1="$(ticks_of wineserver "$prefix")"
    # A process that ended (or was never found) used nothing because it was not there.
    if [ -s "$log.status" ]; then
      why="the installer ended during the measurement (status $(cat "$log.status"))"
    elif [ "$a0" -eq 0 ]; then
      why="no process named $exe_name of this run's prefix"
    fi
  fi
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  wait_exit "$log" 20 >/dev/null
  local renderer
  renderer="$(grep -m1 '^Renderer:' "$log" | tr -d '\r')"
  if [ -z "$why" ] && [ -n "${WANT_RENDERER:-}" ] && ! grep -q "^Renderer: $WANT_RENDERER" <<<"$renderer"; then
    why="drawn by \"${renderer:-no renderer line}\", not $WANT_RENDERER"
  fi
  rm -f "$log" "$log.status"
  wine_drop_prefix "$prefix"
  if [ -n "$why" ]; then
    echo "$name: not measured: $why" >&2
    return 1
  fi
  echo "$name: installer $(percent $((a1 - a0))) %, X server $(percent $((x1 - x0))) %, wineserver $(percent $((w1 - w0))) % of one core; ${renderer:-no renderer line}" >&2
  echo "$name $(percent $((a1 - a0)))"
}

# median_of NAME [ARGS...]: "NAME P", the median of RUNS (11) measured runs, interleaved
# with nothing else; a few percent of a core moves by a point or so from run to run with
# whatever else the machine runs. Runs not measured are left out (said on stderr).
median_of() {
  local name="$1" runs=() median
  shift
  for _ in $(seq "${RUNS:-11}"); do
    runs+=("$(measure "$name" "$@" | awk '{ print $2 }')")
  done
  echo "$name runs: ${runs[*]}" >&2
  median="$(printf '%s\n' "${runs[@]}" | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)] }')"
  if [ -n "$median" ]; then echo "$name $median"; else echo "$name: no run measured" >&2; fi
}

# As a user starts it: whichever renderer the installer chooses on this machine.
median_of default
# OpenGL taken on a driver that draws on the processor (the test build's switch): what
# the choice saves. Hundreds of percent, far above any run-to-run noise: one run.
KESTRUNE_TEST_SOFTWARE_OPENGL=1 WANT_RENDERER=OpenGL measure opengl
WANT_RENDERER=CPU median_of cpu /CPU
# Minimized, with both renderers: OpenGL taken all the same, and /CPU.
KESTRUNE_TEST_SOFTWARE_OPENGL=1 measure minimized
WANT_RENDERER=CPU measure minimized-cpu /CPU

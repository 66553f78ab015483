#!/usr/bin/env bash
# The installer's processor use while it sits on the Welcome screen, as a user who
# has not clicked yet leaves it: the percent of one core its process used over 10 s
# (after the first frame and 2 s to settle), with OpenGL (Mesa's llvmpipe here, which
# draws on the processor too) and with /CPU. On stderr: the X server's and
# wineserver's share beside it, which present and relay the frames.
# Then the same minimized (through the caption's command, as a user clicks it), with
# both renderers. Prints "default P", "cpu P" (the median of 11 runs), "minimized P"
# and "minimized-cpu P".
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../tests/e2e/lib.sh"
EXE="${EXE:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
SECONDS_MEASURED="${SECONDS_MEASURED:-10}"
start_xvfb 1920x1080x24
trap stop_xvfb EXIT
probe="$(x_probe)" || exit 1
ticks_per_second="$(getconf CLK_TCK)"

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
  local name="$1" prefix log a0 a1 x0 x1 w0 w1
  shift
  prefix="$(wine_fresh_prefix)"
  WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
  log="$(mktemp)"
  start_installer "$EXE" "$prefix" "$log" "$@"
  "$probe" window "INSTALADOR OFICIAL KESTRUNE-STUDIO" 60 && "$probe" frame 960 619 60
  if [ "${name#minimized}" != "$name" ]; then
    cp "$WINDOW_COMMAND" "$prefix/drive_c/window_command.exe"
    if ! WINEPREFIX="$prefix" timeout 60 "$WINE64" 'C:\window_command.exe' minimize "INSTALADOR OFICIAL KESTRUNE-STUDIO" >/dev/null 2>&1; then
      # No figure rather than the figure of a window that is shown.
      echo "$name: the window could not be minimized; not measured" >&2
      WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
      wine_drop_prefix "$prefix"
      return
    fi
  fi
  sleep 2
  a0="$(ticks_of kestrune-setup-x64.exe "$prefix")"; x0="$(ticks_of_pid "$XVFB_PID")"; w0="$(ticks_of wineserver "$prefix")"
  sleep "$SECONDS_MEASURED"
  a1="$(ticks_of kestrune-setup-x64.exe "$prefix")"; x1="$(ticks_of_pid "$XVFB_PID")"; w1="$(ticks_of wineserver "$prefix")"
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  wait_exit "$log" 20 >/dev/null
  rm -f "$log" "$log.status"
  wine_drop_prefix "$prefix"
  echo "$name: installer $(percent $((a1 - a0))) %, X server $(percent $((x1 - x0))) %, wineserver $(percent $((w1 - w0))) % of one core" >&2
  echo "$name $(percent $((a1 - a0)))"
}

measure default
# The /CPU figure, a few percent of a core, moves by a point or so from run to run
# with whatever else the machine runs: the median of RUNS (11) runs.
cpu_runs=()
for _ in $(seq "${RUNS:-11}"); do
  cpu_runs+=("$(measure cpu /CPU | awk '{ print $2 }')")
done
echo "cpu runs: ${cpu_runs[*]}" >&2
echo "cpu $(printf '%s\n' "${cpu_runs[@]}" | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)] }')"
measure minimized
measure minimized-cpu /CPU

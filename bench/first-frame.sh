#!/usr/bin/env bash
# Seconds from starting the x64 installer under wine64 to its first presented frame
# (the Welcome picture on the screen where the layout puts it), median of the per-round
# ratios of RUNS (11) interleaved rounds, against the time to the window of the small
# sample program measured in the same run. A start that showed nothing in time (or a
# probe that found no display) is no figure: its round is left out and said on stderr,
# and a median of no rounds is not printed.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The end-to-end helpers: Xvfb, throwaway prefixes, the X probe.
source "$here/../tests/e2e/lib.sh"
EXE="${EXE:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
SAMPLE="$KESTRUNE_REPO/build/x64/sample_app/kestrune.exe"
RUNS="${RUNS:-11}"
# EXE_BIG: an installer carrying a large program, measured in the same rounds.
start_xvfb 1920x1080x24
trap stop_xvfb EXIT
# A probe that polls the X server every 2 ms, the same for both programs (a
# screenshot per poll would add its own tenths of a second to the installer's figure).
probe="$(x_probe)" || exit 1
# Where the first frame shows the picture, and its colours there.
points="$(welcome_points)" || { echo "first-frame: the picture's points could not be read" >&2; exit 1; }

now() { date +%s.%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

measure() { # EXE TITLE CONDITION [ARGS...]: seconds, or nothing (the reason on stderr)
  local prefix log t0 t1 seen=1
  prefix="$(wine_fresh_prefix)"
  # Let the new prefix's wineserver come up first, as it is on a user's machine.
  WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
  log="$(mktemp)"
  t0="$(now)"
  start_installer "$1" "$prefix" "$log" "${@:4}"
  # shellcheck disable=SC2086 # the points are five numbers a point
  "$probe" window "$2" 60 && { [ "$3" != frame ] || "$probe" picture 60 12 $points; } || seen=0
  t1="$(now)"
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  wait_exit "$log" 20 >/dev/null
  if [ "$seen" = 1 ]; then
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
  else
    echo "first-frame: $(basename "$1") ${*:4}: no ${3/frame/first frame} within 60 s; not measured ($(head -c 200 "$log" | tr '\n' ' '))" >&2
  fi
  rm -f "$log" "$log.status"
  wine_drop_prefix "$prefix"
}

# Interleaved rounds: each round starts the sample and each installer once, in an order
# that turns round by round, and the figure is the median of the per-round ratios, so a
# change in the machine's load falls on both sides of a pair alike. Each pair on stderr.
installer=()
cpu=()
big=()
sample=()
r_installer=()
r_cpu=()
r_big=()
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
for i in $(seq "$RUNS"); do
  s="" a="" c="" b=""
  if [ $((i % 2)) = 1 ]; then
    s="$(measure "$SAMPLE" "KESTRUNE-STUDIO" window)"
    a="$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame)"
    c="$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame /CPU)"
    [ -n "${EXE_BIG:-}" ] && b="$(measure "$EXE_BIG" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame)"
  else
    [ -n "${EXE_BIG:-}" ] && b="$(measure "$EXE_BIG" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame)"
    c="$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame /CPU)"
    a="$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame)"
    s="$(measure "$SAMPLE" "KESTRUNE-STUDIO" window)"
  fi
  if [ -z "$s" ] || [ -z "$a" ] || [ -z "$c" ] || { [ -n "${EXE_BIG:-}" ] && [ -z "$b" ]; }; then
    echo "round $i: left out (a start was not measured)" >&2
    continue
  fi
  sample+=("$s"); installer+=("$a"); cpu+=("$c")
  r_installer+=("$(ratio "$a" "$s")"); r_cpu+=("$(ratio "$c" "$s")")
  line="round $i: sample $s s, installer $a s (${r_installer[-1]}), /CPU $c s (${r_cpu[-1]})"
  if [ -n "${EXE_BIG:-}" ]; then
    big+=("$b"); r_big+=("$(ratio "$b" "$s")")
    line="$line, 256 MB $b s (${r_big[-1]})"
  fi
  echo "$line" >&2
done
if [ "${#sample[@]}" -eq 0 ]; then
  echo "first-frame: no round measured; no figure" >&2
  exit 1
fi
echo "rounds measured: ${#sample[@]} of $RUNS" >&2
mi="$(printf '%s\n' "${installer[@]}" | median)"
ms="$(printf '%s\n' "${sample[@]}" | median)"
printf 'median: installer %.2f s, sample %.2f s, ratio %.2f\n' "$mi" "$ms" "$(printf '%s\n' "${r_installer[@]}" | median)"
printf 'median: installer /CPU %.2f s, sample %.2f s, ratio %.2f\n' "$(printf '%s\n' "${cpu[@]}" | median)" "$ms" \
  "$(printf '%s\n' "${r_cpu[@]}" | median)"
if [ -n "${EXE_BIG:-}" ]; then
  printf 'median: installer 256 MB %.2f s, sample %.2f s, ratio %.2f\n' "$(printf '%s\n' "${big[@]}" | median)" "$ms" \
    "$(printf '%s\n' "${r_big[@]}" | median)"
fi

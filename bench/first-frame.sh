#!/usr/bin/env bash
# Seconds from starting the x64 installer under wine64 to its first
# presented frame (the picture replaces the clear colour), median of RUNS (5) starts, against
# the time to the window of the small sample program measured in the same run.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The end-to-end helpers: Xvfb, throwaway prefixes, the X probe.
source "$here/../tests/e2e/lib.sh"
EXE="${EXE:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
SAMPLE="$KESTRUNE_REPO/build/x64/sample_app/kestrune.exe"
RUNS="${RUNS:-5}"
start_xvfb 1920x1080x24
trap stop_xvfb EXIT
# A probe that polls the X server every 2 ms, the same for both programs (a
# screenshot per poll would add its own tenths of a second to the installer's figure).
probe="$(x_probe)" || exit 1

now() { date +%s.%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

measure() { # EXE TITLE CONDITION [ARGS...]
  local prefix log t0 t1
  prefix="$(wine_fresh_prefix)"
  # Let the new prefix's wineserver come up first, as it is on a user's machine.
  WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
  log="$(mktemp)"
  t0="$(now)"
  start_installer "$1" "$prefix" "$log" "${@:4}"
  "$probe" window "$2" 60 && { [ "$3" != frame ] || "$probe" frame 960 619 60; }
  t1="$(now)"
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  wait_exit "$log" 20 >/dev/null
  rm -f "$log" "$log.status"
  wine_drop_prefix "$prefix"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

installer=()
cpu=()
sample=()
for i in $(seq "$RUNS"); do
  installer+=("$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame)")
  cpu+=("$(measure "$EXE" "INSTALADOR OFICIAL KESTRUNE-STUDIO" frame /CPU)")
  sample+=("$(measure "$SAMPLE" "KESTRUNE-STUDIO" window)")
done
mi="$(printf '%s\n' "${installer[@]}" | median)"
mc="$(printf '%s\n' "${cpu[@]}" | median)"
ms="$(printf '%s\n' "${sample[@]}" | median)"
printf 'installer, start to first frame (s): %s\n' "$(printf '%.2f ' "${installer[@]}")"
printf 'installer /CPU, start to first frame (s): %s\n' "$(printf '%.2f ' "${cpu[@]}")"
printf 'sample program, start to window (s): %s\n' "$(printf '%.2f ' "${sample[@]}")"
printf 'median: installer %.2f s, sample %.2f s, ratio %.2f\n' "$mi" "$ms" "$(awk -v a="$mi" -v b="$ms" 'BEGIN { print a / b }')"
printf 'median: installer /CPU %.2f s, sample %.2f s, ratio %.2f\n' "$mc" "$ms" "$(awk -v a="$mc" -v b="$ms" 'BEGIN { print a / b }')"

#!/usr/bin/env bash
# Runs every benchmark of the project and prints one line per figure, "name: value".
# Builds what it needs (the native "bench" preset). Not part of ./test.sh.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"
"$repo/scripts/install-deps.sh" >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin="$repo/build/bench/bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# --- unpacking the program: our streaming unpack against gzip -dc, whole processes.
REAL_SIZE=16746496
"$bin/make_program" "$REAL_SIZE" "$work/program.exe"
gzip -9 -n -c "$work/program.exe" >"$work/program.gz"
echo "payload: $(stat -c %s "$work/program.gz") bytes for a $REAL_SIZE-byte program" >&2

now_ns() { date +%s%N; }
ratios=()
for i in $(seq "${RUNS:-11}"); do
  t0="$(now_ns)"; "$bin/unpack_member" "$work/program.gz" "$work/ours.out"; t1="$(now_ns)"
  gzip -dc "$work/program.gz" >"$work/gzip.out"; t2="$(now_ns)"
  ratios+=("$(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN { printf "%.4f", a / b }')")
done
cmp -s "$work/ours.out" "$work/program.exe" || { echo "bench: the unpacked program differs" >&2; exit 1; }
echo "pair ratios: ${ratios[*]}" >&2
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "unpack_vs_gzip: %.3f\n", a[int((NR + 1) / 2)] }'

# The heap of the unpack, for the real size and ten times that.
heap_real="$("$bin/unpack_member" --heap "$work/program.gz" "$work/ours.out")"
"$bin/make_program" $((REAL_SIZE * 10)) "$work/big.exe"
gzip -1 -n -c "$work/big.exe" >"$work/big.gz"
rm -f "$work/big.exe"
heap_big="$("$bin/unpack_member" --heap "$work/big.gz" "$work/big.out")"
rm -f "$work/big.out"
echo "heap: $heap_real bytes (real size), $heap_big bytes (ten times)" >&2
awk -v a="$heap_real" -v b="$heap_big" 'BEGIN { m = a > b ? a : b; printf "unpack_heap_kib: %d\n", (m + 1023) / 1024 }'

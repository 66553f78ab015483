#!/usr/bin/env bash
# Runs every benchmark of the project and prints one line per figure, "name: value".
# Builds what it needs (the native "bench" preset, and the x64 installer for the
# Wine start-up figure; SKIP_WINE=1 leaves that one out). Not part of ./test.sh.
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
# figure NAME VALUE: "NAME: VALUE", or, where nothing could be measured, no figure at
# all and the reason on stderr (the scripts that measure say which run failed).
figure() {
  if [ -n "$2" ]; then echo "$1: $2"; else echo "bench: $1 not measured (no figure; see above)" >&2; fi
}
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

# --- one frame's work, headless: particle step and draw lists, 100 particles.
echo "frame work per screen:" >&2
printf 'frame_ms: %s\n' "$("$bin/frame_work")"

# --- one frame of the CPU renderer (Welcome as it animates, about 100 discs over the
# stretched picture), one core. The CPU renderer's frame as it paints one (the picture kept under the moving
# discs), at 1920 x 1080 and at 3840 x 2160, 200 %; stderr has the frame painted
# whole and one plain fill of the same pixels in the same run, as the reference.
printf 'cpu_frame_ms: %s\n' "$("$bin/cpu_frame")"
printf 'cpu_frame_4k_ms: %s\n' "$("$bin/cpu_frame" --4k)"

# --- cold decode of the three pictures, each run in a fresh process: our texture
# loading (GL upload left out) against libjpeg-turbo with the faster of libspng and
# libpng, on the same bytes. Median of the per-round ratios.
pictures=("$repo/assets/icon.jpg" "$repo/assets/demoni.png" "$repo/assets/image.png")
decode_ratios=()
ours_ms=()
ref_ms=()
for i in $(seq "${RUNS:-11}"); do
  o="$("$bin/decode_pictures" ours "${pictures[@]}" | cut -d' ' -f1)"
  l="$("$bin/decode_pictures" libpng "${pictures[@]}" | cut -d' ' -f1)"
  s="$("$bin/decode_pictures" spng "${pictures[@]}" | cut -d' ' -f1)"
  r="$(awk -v l="$l" -v s="$s" 'BEGIN { print (l < s) ? l : s }')"
  ours_ms+=("$o")
  ref_ms+=("$r")
  decode_ratios+=("$(awk -v a="$o" -v b="$r" 'BEGIN { printf "%.4f", a / b }')")
done
echo "decode ms, ours: ${ours_ms[*]}" >&2
echo "decode ms, reference: ${ref_ms[*]}" >&2
printf '%s\n' "${decode_ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "decode_vs_reference: %.3f\n", a[int((NR + 1) / 2)] }'

# --- the x64 installer under Wine: start to first presented frame, median of 5.
if [ -z "${SKIP_WINE:-}" ]; then
  cmake --preset x64 >/dev/null
  cmake --build --preset x64 --target kestrune_setup kestrune_sample window_command >/dev/null
  # A builder's large program: the twin carrying 256 MiB made by the generator above
  # (its own build tree and dist folder; the program made once, so a second bench
  # builds nothing again).
  big_tree="$repo/build/x64-256mb"
  big_program="$big_tree/program/kestrune.exe"
  if [ ! -s "$big_program" ]; then
    mkdir -p "$(dirname "$big_program")"
    "$bin/make_program" 268435456 "$big_program"
  fi
  cmake --preset x64 -B "$big_tree" -DKESTRUNE_PROGRAM_FILE="$big_program" -DKESTRUNE_DIST_DIR="$big_tree/dist" >/dev/null
  cmake --build "$big_tree" --target kestrune_setup >/dev/null
  big_exe="$big_tree/dist/kestrune-setup-x64.exe"
  echo "the 256 MB twin: $(stat -c %s "$big_exe") bytes, its member $(stat -c %s "$big_tree/app_compressed.gz") bytes" >&2

  first="$(EXE_BIG="$big_exe" bash "$repo/bench/first-frame.sh")"
  echo "$first" >&2
  figure wine_first_frame_ms "$(echo "$first" | sed -n 's/^median: installer \([0-9.]*\) s.*/\1/p' | head -n1 | awk '{ printf "%d", $1 * 1000 }')"
  figure first_frame_vs_sample "$(echo "$first" | sed -n 's/^median: installer \([0-9.]*\) s, sample.*ratio \([0-9.]*\)$/\2/p')"
  figure cpu_first_frame_vs_sample "$(echo "$first" | sed -n 's/^median: installer \/CPU .*ratio \([0-9.]*\)$/\1/p')"
  figure first_frame_256mb_vs_sample "$(echo "$first" | sed -n 's/^median: installer 256 MB .*ratio \([0-9.]*\)$/\1/p')"

  # The silent install of that program (journal, unpack, flush, the installer's copy,
  # records) against gzip -dc of the same member into a file, interleaved pairs, the
  # median of the per-pair ratios; each install is uninstalled again untimed.
  (
    source "$repo/tests/wine/wine-env.sh"
    prefix="$(wine_fresh_prefix)"
    trap 'WINEPREFIX="$prefix" wineserver -k; wine_drop_prefix "$prefix"; rm -f "$work/big.out"' EXIT
    cp "$big_exe" "$prefix/drive_c/big-setup.exe"
    cd "$prefix/drive_c"
    # One wineserver for the whole series, as a Windows machine has its kernel: a
    # server started for each run would put its own half second into every install.
    WINEPREFIX="$prefix" wineserver -p
    WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
    ratios=()
    for i in $(seq "${RUNS:-11}"); do
      install_once() {
        local t0 t1
        t0="$(now_ns)"
        WINEPREFIX="$prefix" "$WINE64" 'C:\big-setup.exe' /S '/D=C:\bench\big' >/dev/null 2>&1 || { echo "bench: the 256 MB install failed" >&2; return 1; }
        t1="$(now_ns)"
        echo $((t1 - t0))
      }
      gzip_once() {
        local t0 t1
        t0="$(now_ns)"
        gzip -dc "$big_tree/app_compressed.gz" >"$work/big.out"
        t1="$(now_ns)"
        echo $((t1 - t0))
      }
      if [ $((i % 2)) = 1 ]; then a="$(install_once)" || exit 1; b="$(gzip_once)"
      else b="$(gzip_once)"; a="$(install_once)" || exit 1; fi
      WINEPREFIX="$prefix" "$WINE64" 'C:\bench\big\kestrune_setup.exe' /S /UNINSTALL >/dev/null 2>&1
      # The copy that finishes the uninstall removes the folder once the first has ended.
      for _ in $(seq 300); do [ -e "$prefix/drive_c/bench/big" ] || break; sleep 0.1; done
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
      echo "pair $i: install $(awk -v n="$a" 'BEGIN { printf "%.2f", n / 1e9 }') s, gzip -dc $(awk -v n="$b" 'BEGIN { printf "%.2f", n / 1e9 }') s (${ratios[-1]})" >&2
    done
    printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "install_256mb_vs_gzip: %.3f\n", a[int((NR + 1) / 2)] }'
  )

  # --- the processor the installer takes while it sits on Welcome for 10 s, percent
  # of one core: as a user starts it (the renderer its choice makes: the CPU here,
  # where OpenGL is Mesa's llvmpipe), with OpenGL taken all the same, and with /CPU.
  idle="$(bash "$repo/bench/idle-cpu.sh")"
  figure cpu_percent_idle_screen "$(echo "$idle" | awk '$1 == "default" { print $2 }')"
  figure cpu_percent_idle_screen_opengl "$(echo "$idle" | awk '$1 == "opengl" { print $2 }')"
  figure cpu_percent_idle_screen_cpu "$(echo "$idle" | awk '$1 == "cpu" { print $2 }')"
  # Minimized, the worse of the two renderers; only when both were measured.
  figure cpu_percent_idle_minimized "$(echo "$idle" | awk '$1 ~ /^minimized/ { n++; if ($2 > m) m = $2 } END { if (n == 2) printf "%.1f", m }')"

  # --- a whole silent install under Wine (journal, unpack, flush, swap, records),
  # wall time, median of 5 into a fresh folder each; a bare Wine process start of
  # the same prefix on stderr for scale.
  (
    source "$repo/tests/wine/wine-env.sh"
    prefix="$(wine_fresh_prefix)"
    trap 'wine_drop_prefix "$prefix"' EXIT
    cp "$repo/build/dist/kestrune-setup-x64.exe" "$prefix/drive_c/setup.exe"
    cd "$prefix/drive_c"
    WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
    installs=()
    starts=()
    for i in 1 2 3 4 5; do
      t0="$(now_ns)"
      WINEPREFIX="$prefix" "$WINE64" 'C:\setup.exe' /S "/D=C:\\bench\\k$i" >/dev/null 2>&1 || { echo "bench: silent install failed" >&2; exit 1; }
      t1="$(now_ns)"
      WINEPREFIX="$prefix" "$WINE64" cmd /c exit >/dev/null 2>&1
      t2="$(now_ns)"
      installs+=("$(awk -v n=$((t1 - t0)) 'BEGIN { printf "%.3f", n / 1e9 }')")
      starts+=("$(awk -v n=$((t2 - t1)) 'BEGIN { printf "%.3f", n / 1e9 }')")
    done
    echo "silent installs, s: ${installs[*]}; a bare process start, s: ${starts[*]}" >&2
    printf '%s\n' "${installs[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "silent_install_s: %.3f\n", a[3] }'
  )
fi

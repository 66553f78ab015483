#!/usr/bin/env bash
# Fuzzes the payload reader, the picture decoder and the path rules with libFuzzer (clang, address
# and undefined-behaviour sanitizers), each for a bounded time. Not part of test.sh.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET]   (default 60)
# Needs clang 16 or later (std::expected): scripts/install-deps.sh --fuzz installs it.
# A crash leaves its input under build/fuzz/crashes/; turn it into a test case of
# tests/native (gzip_stream_test or picture_test) before fixing it.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
out="$repo/build/fuzz"
mkdir -p "$out/crashes"
CXX="${CXX_FUZZ:-clang++-16}"
# libstdc++ 12 offers std::expected only when __cpp_concepts says 202002; clang 16
# implements what <expected> needs (conditionally trivial special members) but still
# announces 201907.
flags=(-std=c++2b -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$repo/src" -I/usr/include/stb)

codec="$repo/src/codec"
"$CXX" "${flags[@]}" "$repo/fuzz/gzip_member_fuzz.cpp" "$codec/gzip_stream.cpp" "$codec/inflater.cpp" -lz -o "$out/gzip_member_fuzz"
"$CXX" "${flags[@]}" "$repo/fuzz/picture_fuzz.cpp" "$codec/picture.cpp" "$codec/png_stream.cpp" "$codec/png_filters.cpp" \
  "$codec/stb_picture.cpp" "$codec/inflater.cpp" -lz -o "$out/picture_fuzz"
"$CXX" "${flags[@]}" "$repo/fuzz/path_rules_fuzz.cpp" "$repo/src/platform/path_rules.cpp" -o "$out/path_rules_fuzz"

# Seeds: small gzip members (empty, text, a compressible and an incompressible
# block, every header field) and small pictures.
seeds="$out/seeds"
rm -rf "$seeds" && mkdir -p "$seeds/gzip" "$seeds/picture" "$seeds/path_rules"
printf '' | gzip -n >"$seeds/gzip/empty.gz"
printf 'MZ kestrune' | gzip -9 -n >"$seeds/gzip/text.gz"
head -c 20000 /dev/zero | gzip -1 >"$seeds/gzip/zeros.gz"
head -c 3000 /dev/urandom | gzip -n >"$seeds/gzip/random.gz"
printf 'named' >"$out/seed-name.txt"
gzip -c "$out/seed-name.txt" >"$seeds/gzip/with-name.gz"
convert -size 7x5 xc:'rgba(200,100,50,0.5)' "$seeds/picture/rgba.png" 2>/dev/null || true
convert -size 9x3 gradient:red-blue "$seeds/picture/rgb.png" 2>/dev/null || true
convert -size 8x8 xc:gray "$seeds/picture/grey.png" 2>/dev/null || true
convert -size 16x16 gradient: -quality 80 "$seeds/picture/small.jpg" 2>/dev/null || true

printf 'C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio' >"$seeds/path_rules/local.txt"
printf '\\\\servidor\\compartido\\Apps\\' >"$seeds/path_rules/unc.txt"
printf '\\\\?\\UNC\\s\\c\\COM1.txt' >"$seeds/path_rules/extended.txt"

status=0
for target in gzip_member picture path_rules; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  echo "== $target: $seconds s"
  if ! "$out/${target}_fuzz" "$corpus" "$seeds/${target/_member/}" -max_total_time="$seconds" -max_len=65536 \
      -rss_limit_mb=2048 -artifact_prefix="$out/crashes/$target-" -print_final_stats=1 2>"$out/$target.log"; then
    echo "fuzz: $target found a crash; see $out/$target.log and $out/crashes/" >&2
    status=1
  fi
  grep -E "stat::number_of_executed_units|cov:|Done" "$out/$target.log" | tail -n 3
done
exit "$status"

#!/bin/bash
# The portable unit tests (tests/native: the CPU painter and the frame cache, the
# decoders, the payload reader, the path rules, the flow and the layouts headless)
# built by the i686 toolchain as 32-bit Windows programs (preset x86-unit) and run
# inside the emulated i386 root with its 32-bit Wine: the pixel code with 32-bit
# Windows' stack alignment, 32-bit sizes and pointers. Each program writes its gtest
# report; a program whose report is missing or holds no test fails. A run that died
# of the emulator itself (its own signatures, never a page fault, which a crash of
# the test prints too) runs again once, and the reruns are counted. screen_pixels_test
# compares every screen's pixels with those the native build painted.
# Ends with "x86-unit: N passed, N failed, N skipped".
#
#   tests/x86/unit.sh [TEST...]      default: every program of build/x86-unit/tests/native
set -u
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
built="$repo/build/x86-unit/tests/native"
work="$repo/build/x86-unit-runs"

finish() { x86_finish x86-unit "program(s) run"; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$built"/*_test.exe; do
    [ -f "$exe" ] && names+=("$(basename "$exe" .exe)")
  done
fi
[ ${#names[@]} -gt 0 ] || { fail "the 32-bit unit tests are built (preset x86-unit)" "none in $built"; finish; }

not_i386=""
for name in "${names[@]}"; do
  objdump -f "$built/$name.exe" 2>/dev/null | grep -q 'file format pei-i386' || not_i386="$not_i386 $name"
done
if [ -z "$not_i386" ]; then
  pass "the ${#names[@]} unit test programs are 32-bit Windows programs (pei-i386)"
else
  fail "the unit test programs are 32-bit Windows programs (pei-i386)" "not:$not_i386"
fi

"$emulation" setup >/dev/null 2>&1 || { fail "the i386 emulation is set up"; finish; }

rm -rf "$work" && mkdir -p "$work/bin" "$work/reports" "$work/out" "$work/files"
for name in "${names[@]}"; do
  cp "$built/$name.exe" "$work/bin/" || { fail "$name is built"; finish; }
done
# The files the tests read, at their own paths under files/ (KESTRUNE_TEST_FILES_ROOT).
for file in /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
  /usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf "$repo"/assets/icon.jpg "$repo"/assets/demoni.png \
  "$repo"/assets/image.png; do
  mkdir -p "$work/files$(dirname "$file")" && cp "$file" "$work/files$file"
done
# The screens' pixels as the native build painted them, for screen_pixels_test.
native_pixels="$repo/build/native/screen-pixels"
if [ -s "$native_pixels/welcome.bgra" ]; then
  cp -r "$native_pixels" "$work/files/screen-pixels"
else
  fail "the native build wrote the screens' pixels" "missing: $native_pixels (run the native tests first)"
fi
cp -a "$("$emulation" template)" "$work/template"

# One prefix for all the programs (they write nothing to it but their reports, which
# go to the bound folder), so the prefix boots once.
cat >"$work/run.sh" <<'EOF'
set -u
export WINEPREFIX=/work/prefix WINEDEBUG=-all KESTRUNE_TEST_FILES_ROOT=Z:/work/files
export KESTRUNE_SCREEN_PIXELS_REFERENCE=Z:/work/files/screen-pixels
fresh_prefix() {
  timeout 20 wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX" && cp -a /work/template "$WINEPREFIX"
}
fresh_prefix
for name in "$@"; do
  rm -f "/work/reports/$name.xml"
  # The slowest program takes about a minute here; one that hangs is Wine's (a
  # service waiting on a crashed server), not a test's.
  (cd /work/bin && timeout 300 wine "$name.exe" "--gtest_output=xml:Z:/work/reports/$name.xml" >"/work/out/$name.out" 2>&1)
  echo $? >"/work/out/$name.exit"
  # A server that crashed, or a program that hung, leaves the prefix to nobody: the
  # next program gets a fresh one.
  if [ "$(cat "/work/out/$name.exit")" = 124 ] || grep -aqs "wineserver crashed" "/work/out/$name.out"; then
    fresh_prefix
  fi
done
timeout 60 wineserver -w 2>/dev/null || timeout 10 wineserver -k 2>/dev/null
exit 0
EOF

run_programs() {
  timeout 3000 "$emulation" run --bind "$work" -- bash /work/run.sh "$@" >"$work/emulation.txt" 2>&1
}
emulator_crash() {
  grep -saqE "$X86_CRASHES|invalid stdio handle|wineserver crashed" "$work/out/$1.out" || [ "$(cat "$work/out/$1.exit" 2>/dev/null)" = 124 ]
}
report_counts() { # NAME: "tests failures errors skipped" of its report, nothing when it has none
  local xml="$work/reports/$1.xml"
  [ -s "$xml" ] || return 0
  local counts skipped
  counts="$(sed -n 's/.*<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="[0-9]*" errors="\([0-9]*\)".*/\1 \2 \3/p' "$xml" | head -n1)"
  [ -n "$counts" ] || return 0
  skipped="$(grep -c 'result="skipped"' "$xml")"
  echo "$counts $skipped"
}

started=$SECONDS
run_programs "${names[@]}"
again=()
for name in "${names[@]}"; do
  if [ -z "$(report_counts "$name")" ] && emulator_crash "$name"; then
    again+=("$name")
  fi
done
if [ ${#again[@]} -gt 0 ]; then
  RETRIES=${#again[@]}
  run_programs "${again[@]}"
fi
echo "  (${#names[@]} programs under emulation in $((SECONDS - started)) s)"

for name in "${names[@]}"; do
  counts="$(report_counts "$name")"
  if [ -z "$counts" ]; then
    # gtest's own threads fail under emulation once a test has failed: what it
    # printed before is the reason.
    fail "$name ran and wrote its report" "exit $(cat "$work/out/$name.exit" 2>/dev/null || echo none): $(tr -d '\r' <"$work/out/$name.out" 2>/dev/null | grep -a -E "Failure|Which is|reference|FATAL" | head -n 12 | tr '\n' ' ')"
    continue
  fi
  read -r tests failures errors skipped <<<"$counts"
  if [ "$tests" -eq 0 ]; then
    fail "$name ran no test"
    continue
  fi
  ok=$((tests - failures - errors - skipped))
  E2E_PASSED=$((E2E_PASSED + ok))
  E2E_SKIPPED=$((E2E_SKIPPED + skipped))
  if [ $((failures + errors)) -gt 0 ]; then
    E2E_FAILED=$((E2E_FAILED + failures + errors))
    echo "  FAIL $name: $((failures + errors)) of $tests"
    grep -a -E "Failure|Expected|Which is|actual|\[  FAILED" "$work/out/$name.out" | tr -d '\r' | head -n 20 | sed 's/^/       /'
  elif [ "$skipped" -gt 0 ]; then
    echo "  ok   $name: $ok passed, $skipped skipped"
  else
    echo "  ok   $name: $ok passed"
  fi
  # What a comparison with the native build found, for the record.
  tr -d '\r' <"$work/out/$name.out" | grep -a "differ from the reference" | sed 's/^/       /'
done
finish

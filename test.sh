#!/usr/bin/env bash
# Installs what the build needs, builds the native tests, the x86_64 twin and the
# 32-bit product, runs every suite and ends with one line "N passed, N failed".
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$repo"

started=$SECONDS
"$repo/scripts/install-deps.sh" || { echo "test.sh: installing the dependencies failed" >&2; echo "0 passed, 1 failed"; exit 1; }

build_failed=0
mkdir -p build
for preset in native x64 x86 x86-unit x86-twin; do
  echo "== build $preset"
  if ! cmake --preset "$preset" >"build/configure-$preset.log" 2>&1; then
    echo "test.sh: configuring $preset failed; see build/configure-$preset.log" >&2
    tail -n 30 "build/configure-$preset.log" >&2
    build_failed=$((build_failed + 1))
    continue
  fi
  if ! cmake --build --preset "$preset" >"build/build-$preset.log" 2>&1; then
    echo "test.sh: building $preset failed; see build/build-$preset.log" >&2
    grep -E "error|FAILED" "build/build-$preset.log" | head -n 40 >&2
    build_failed=$((build_failed + 1))
  fi
done

total_passed=0
total_failed=$build_failed
total_skipped=0

# Adds up the gtest XML reports of one build tree after its ctest run. A program
# that ctest saw fail but whose report shows no failure (a crash, a timeout), and an
# entry whose report is missing, unreadable or holds no test (a filter that selects
# nothing passes in googletest), counts as one failure. Skipped tests are counted
# and shown, never passed.
run_ctest_suite() {
  local preset="$1" dir="build/$1" reports="build/$1/test-reports" log="build/ctest-$1.log"
  [ -d "$dir" ] || return 0
  rm -rf "$reports" && mkdir -p "$reports"
  echo "== tests $preset"
  # The end-to-end scenarios (label e2e) run apart, one at a time, below.
  ctest --preset "$preset" --timeout 600 -j2 -LE e2e >"$log" 2>&1
  grep -E "Test +#|tests passed|FAILED|Failure|Expected|Which is|actual" "$log" | head -n 80
  local names
  names="$(ctest --test-dir "$dir" -N -LE e2e 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: *//p')"
  # A build tree that registers no test would add nothing and fail nothing.
  if [ -z "$names" ]; then
    echo "test.sh: build/$preset registers no test" >&2
    total_failed=$((total_failed + 1))
    return 0
  fi
  local name
  for name in $names; do
    local xml="$reports/$name.xml"
    local tests=0 failures=0 errors=0 disabled=0 skipped=0
    if [ -f "$xml" ]; then
      read -r tests failures disabled errors < <(sed -n 's/.*<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="\([0-9]*\)" errors="\([0-9]*\)".*/\1 \2 \3 \4/p' "$xml" | head -n1)
      skipped="$(grep -c 'result="skipped"' "$xml" || true)"
    fi
    local ok=$((tests - failures - errors - disabled - skipped))
    local bad=$((failures + errors))
    if grep -qE "[0-9]+ - $name \(" "$log" && [ "$bad" -eq 0 ]; then
      echo "test.sh: $name failed without a report of its own; see $log" >&2
      bad=1
    elif [ "${tests:-0}" -eq 0 ]; then
      echo "test.sh: $name ran no test (its report $xml is missing, unreadable or empty)" >&2
      bad=1
    fi
    [ "$skipped" -gt 0 ] && echo "test.sh: $name skipped $skipped test(s): $(grep -o 'name="[^"]*" [^>]*result="skipped"' "$xml" | cut -d'"' -f2 | tr '\n' ' ')"
    total_passed=$((total_passed + ok))
    total_failed=$((total_failed + bad))
    total_skipped=$((total_skipped + skipped))
  done
}

run_ctest_suite native
run_ctest_suite x64

# add_counts LABEL OUTPUT: adds a suite's closing line "LABEL: N passed, N failed"
# (", N skipped" after it where the suite can skip); a suite that printed none
# counts as one failure.
add_counts() {
  local p f k
  read -r p f k < <(echo "$2" | sed -n "s/^$1: \([0-9]*\) passed, \([0-9]*\) failed\(, \([0-9]*\) skipped\)\{0,1\}$/\1 \2 \4/p")
  total_passed=$((total_passed + ${p:-0}))
  total_failed=$((total_failed + ${f:-1}))
  total_skipped=$((total_skipped + ${k:-0}))
}

echo "== product"
pe_out="$(bash tests/pe/check.sh build/dist/kestrune-setup-x86.exe)"
echo "$pe_out"
add_counts pe "$pe_out"

echo "== the winget manifests the build wrote, against the published schemas (../shared/winget)"
winget_out="$(python3 tests/winget/check.py "$repo" "${KESTRUNE_WINGET_SCHEMAS:-$repo/../shared/winget}" 2>&1)"
echo "$winget_out"
add_counts winget "$winget_out"

echo "== end to end (wine64, Xvfb): each scenario a ctest test of its own, from a fresh prefix"
# A hung scenario ends at ctest's 10 minutes. Every scenario closes with
# "e2e: N passed, N failed"; one that printed none (it crashed, or was stopped)
# counts as one failure.
e2e_scenarios="$(ctest --test-dir build/x64 -N -L e2e 2>/dev/null | grep -c 'Test *#')"
# Every scenario the suite lists is registered, and there are some.
e2e_listed="$(bash tests/e2e/run.sh --list | grep -c .)"
if [ "$e2e_scenarios" -eq 0 ] || [ "$e2e_scenarios" -ne "$e2e_listed" ]; then
  echo "test.sh: $e2e_scenarios end-to-end scenario(s) registered, $e2e_listed listed by tests/e2e/run.sh" >&2
  total_failed=$((total_failed + 1))
fi
e2e_out="$(ctest --test-dir build/x64 -L e2e -V 2>&1 | sed -n 's/^[0-9]*: //p' |
  grep -v '^Test command:\|^Working Directory:\|^Environment variables:\|^Test timeout')"
echo "$e2e_out"
e2e_closed=0
while read -r p f; do
  total_passed=$((total_passed + p))
  total_failed=$((total_failed + f))
  e2e_closed=$((e2e_closed + 1))
done < <(echo "$e2e_out" | sed -n 's/^e2e: \([0-9]*\) passed, \([0-9]*\) failed.*$/\1 \2/p')
total_skipped=$((total_skipped + $(echo "$e2e_out" | sed -n 's/^e2e: .* failed, \([0-9]*\) skipped$/\1/p' | awk '{ n += $1 } END { print n + 0 }')))
if [ "$e2e_closed" -lt "$e2e_scenarios" ]; then
  echo "test.sh: $((e2e_scenarios - e2e_closed)) end-to-end scenario(s) ended without a summary" >&2
  total_failed=$((total_failed + e2e_scenarios - e2e_closed))
fi

echo "== the shipped 32-bit product under i386 emulation, beside its x64 twin (first run on a machine: ~7 min of setup)"
x86_out="$(timeout 2400 bash tests/x86/run.sh 2>&1)"
echo "$x86_out"
add_counts x86 "$x86_out"

echo "== the portable unit tests as 32-bit Windows programs, under i386 emulation"
x86_unit_out="$(timeout 3600 bash tests/x86/unit.sh 2>&1)"
echo "$x86_unit_out"
add_counts x86-unit "$x86_unit_out"

echo "== the shipped 32-bit product's window, maximized, under i386 emulation (screenshot under build/screenshots/)"
x86_window_out="$(timeout 1800 bash tests/x86/window.sh 2>&1)"
echo "$x86_window_out"
add_counts x86-window "$x86_window_out"

echo "== the 32-bit screens against the x64 twin's, pixel for pixel (both test builds, /CPU, still; screenshots under build/screenshots/x86-screens/)"
x86_screens_out="$(timeout 1800 bash tests/x86/screens.sh 2>&1)"
echo "$x86_screens_out"
add_counts x86-screens "$x86_screens_out"

echo "== hostile runs: kills, full disks, held files, damaged records, odd folders (wine64)"
hostile_out="$(timeout 1200 bash tests/e2e/hostile.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$hostile_out"
add_counts hostile "$hostile_out"

echo "== deployment tools: the line winget composes, run exactly; the detection rule (wine64)"
deployment_out="$(timeout 600 bash tests/e2e/deployment.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$deployment_out"
add_counts deployment "$deployment_out"

echo "== the installed program open during an upgrade or an uninstall (wine64, Xvfb)"
open_out="$(timeout 600 bash tests/e2e/open_program.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$open_out"
add_counts open-program "$open_out"

echo "== a download users can trust: damaged copies refused, a signed build (wine64)"
integrity_out="$(timeout 1200 bash tests/e2e/integrity.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$integrity_out"
add_counts integrity "$integrity_out"

echo "== a keyboard-only user, no click in the run (wine64, Xvfb)"
keyboard_out="$(timeout 900 bash tests/e2e/keyboard.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$keyboard_out"
add_counts keyboard "$keyboard_out"

echo "== a slow, busy machine (frames of 400 ms, every core busy) and a window minimized and restored (wine64, Xvfb)"
busy_out="$(timeout 900 bash tests/e2e/busy.sh build/dist/kestrune-setup-x64.exe 2>&1)"
echo "$busy_out"
add_counts busy "$busy_out"

echo "== the seven screens at 100 % and 150 %, dark with OpenGL, light as this machine draws them (the CPU: its OpenGL is Mesa's) (screenshots under build/screenshots/)"
for theme in dark light; do
  opengl=""
  [ "$theme" = dark ] && opengl=1
  for dpi in 96 144; do
    screens_out="$(THEME="$theme" OPENGL="$opengl" timeout 600 bash tests/e2e/screens.sh "$dpi" 2>&1)"
    echo "$screens_out"
    add_counts e2e "$screens_out"
  done
done
echo "== small screens at 100 % and 125 %, and 4K at 200 % on the CPU renderer"
for run in "1366x768 96" "1366x768 120" "1280x720 96" "1280x720 120" "3840x2160 192 cpu"; do
  read -r screen dpi cpu <<<"$run"
  screens_out="$(SCREEN="$screen" CPU="${cpu:-}" timeout 600 bash tests/e2e/screens.sh "$dpi" 2>&1)"
  echo "$screens_out"
  add_counts e2e "$screens_out"
done

echo "== the same commit built again in other folders gives the same bytes"
reproducible_out="$(timeout 1800 bash scripts/check-reproducible.sh 2>&1)"
echo "$reproducible_out"
add_counts reproducible "$reproducible_out"

echo "test.sh: $((SECONDS - started)) s"
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]

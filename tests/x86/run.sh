#!/bin/bash
# The shipped 32-bit installer, run for real: every silent flow of tests/x86/flows.sh
# on build/dist/kestrune-setup-x86.exe inside the emulated i386 root, and on the x64
# twin under wine64 in the same run. Each result must be what the product promises
# and the same on both (the carried program's bytes and its size aside, which differ
# by design). Ends with "x86: N passed, N failed".
#
#   tests/x86/run.sh [FLOW...]      default: lifecycle failing switch killed
set -u
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
X86_EXE="$repo/build/dist/kestrune-setup-x86.exe"
X64_EXE="$repo/build/dist/kestrune-setup-x64.exe"
X86_PROGRAM="$repo/build/x86/sample_app/kestrune.exe"
X64_PROGRAM="$repo/build/x64/sample_app/kestrune.exe"
runs="$repo/build/x86-runs"
flows=("$@")
[ ${#flows[@]} -gt 0 ] || flows=(lifecycle failing switch killed)

finish() { x86_finish x86 "flow(s) run"; }

started=$SECONDS
if ! "$emulation" setup; then
  fail "the i386 emulation is set up from Debian's packages and sources"
  finish
fi
echo "  (emulation ready after $((SECONDS - started)) s)"
for f in "$X86_EXE" "$X64_EXE" "$X86_PROGRAM" "$X64_PROGRAM"; do
  [ -f "$f" ] || { fail "the products are built" "missing: $f"; finish; }
done

rm -rf "$runs" && mkdir -p "$runs/x86" "$runs/x64"
cp "$repo/tests/x86/flows.sh" "$X86_EXE" "$runs/"
cp -a "$("$emulation" template)" "$runs/x86-template"
x64_template="$(wine_template)" || { fail "the wine64 template prefix is made"; finish; }

# A flow's runs also meet Wine's "invalid stdio handle" under emulation.
emulator_crash() {
  grep -lsE "$X86_CRASHES|invalid stdio handle" "$runs/x86/$1"/*.out >/dev/null 2>&1
}

run_x86() {
  timeout 900 "$emulation" run --bind "$runs" -- env WINE=wine WINESERVER=wineserver TEMPLATE=/work/x86-template \
    EXE=/work/kestrune-setup-x86.exe OUT=/work/x86 bash /work/flows.sh "$1" >"$runs/x86-$1.txt" 2>&1
}
run_x64() {
  WINE="$WINE64" WINESERVER=wineserver TEMPLATE="$x64_template" EXE="$X64_EXE" OUT="$runs/x64" \
    timeout 900 bash "$repo/tests/x86/flows.sh" "$1" >"$runs/x64-$1.txt" 2>&1
  WINEPREFIX="$runs/x64/$1/prefix" wineserver -k 2>/dev/null
}

status() { cat "$runs/$1/$2/$3.exit" 2>/dev/null || echo "none"; }
state() { echo "$runs/$1/$2/$3.state"; }
# The entry's estimated size is the carried program's, which differs between the two.
registry() { sed 's/^"EstimatedSize"=dword:[0-9a-f]*$/"EstimatedSize"=(size)/' "$(state "$1" "$2" "$3")/registry" 2>/dev/null; }
# What one product left of KIND (registry, files, log) after FLOW's STEP.
side() {
  case "$1" in
    registry) registry "$2" "$3" "$4" ;;
    files) cat "$(state "$2" "$3" "$4")/files" ;;
    log) cat "$runs/$2/$3/$4.log" ;;
  esac 2>/dev/null
}
differences() { diff <(side "$1" x86 "$2" "$3") <(side "$1" x64 "$2" "$3") | head -n 20; }
same_as_twin() { [ -z "$(differences "$@")" ]; }
program_is() { cmp -s "$(state "$1" "$2" "$3")/kestrune.exe" "$4"; }
# Nothing a user or Windows would read: no folder record, no Installed-apps entry, no
# file type. (An interrupted run's own journal values may stay: the next run reads them.)
nothing_recorded() {
  ! grep -qE '^"InstallDir"=|^\[Software\\\\(Classes|Microsoft)' "$(state "$1" "$2" "$3")/registry" 2>/dev/null
}
nothing_left() { nothing_recorded "$@" && [ ! -s "$(state "$1" "$2" "$3")/files" ] && [ ! -s "$(state "$1" "$2" "$3")/temporary" ]; }
# A whole install: the program carried by that product, the copy beside it, and the
# records naming the folder.
whole() {
  local arch="$1" flow="$2" step="$3" program="$4" s
  s="$(state "$arch" "$flow" "$step")"
  program_is "$arch" "$flow" "$step" "$program" && grep -qx 'kt/kestrune_setup.exe f' "$s/files" &&
    grep -qxF '"InstallDir"="C:\\kt"' "$s/registry" &&
    grep -qxF '"UninstallString"="\"C:\\kt\\kestrune_setup.exe\" /UNINSTALL"' "$s/registry" &&
    grep -qxF '@="KESTRUNE.STUDIO.File"' "$s/registry"
}
before_or_after() { nothing_recorded "$@" && [ ! -e "$(state "$1" "$2" "$3")/kestrune.exe" ] || whole "$@"; }
# A run killed while writing its records leaves its journal (the stage it was in and
# what it had made), which the next run reads to finish or undo it.
journal_left() { grep -q '^"InstallingStage"=' "$(state "$1" "$2" "$3")/registry"; }
no_journal() { ! grep -q '^"Installing' "$(state "$1" "$2" "$3")/registry"; }
# The same records as a first install into the same folder made on that machine.
as_clean_install() { cmp -s "$(state "$1" "$2" "$3")/registry" "$(state "$1" lifecycle install)/registry"; }

# What each flow must show; prints nothing when all holds, else the first fault.
verdict() {
  local flow="$1" arch program
  for arch in x86 x64; do
    program="$X64_PROGRAM"; [ "$arch" = x86 ] && program="$X86_PROGRAM"
    case "$flow" in
      lifecycle)
        for step in install reinstall uninstall; do
          [ "$(status "$arch" "$flow" "$step")" = 0 ] || { echo "$arch $step ended with $(status "$arch" "$flow" "$step")"; return; }
        done
        whole "$arch" "$flow" install "$program" || { echo "$arch: the install is not whole"; return; }
        whole "$arch" "$flow" reinstall "$program" || { echo "$arch: the reinstall is not whole"; return; }
        nothing_left "$arch" "$flow" uninstall || { echo "$arch: the uninstall left something"; return; } ;;
      failing)
        [ "$(status "$arch" "$flow" failing)" = 3 ] || { echo "$arch ended with $(status "$arch" "$flow" failing)"; return; }
        nothing_left "$arch" "$flow" failing || { echo "$arch: the failed install left something"; return; } ;;
      switch)
        [ "$(status "$arch" "$flow" switch)" = 5 ] || { echo "$arch ended with $(status "$arch" "$flow" switch)"; return; }
        nothing_left "$arch" "$flow" switch || { echo "$arch: the refused run left something"; return; } ;;
      killed)
        [ "$(status "$arch" "$flow" killed)" = killed ] ||
          { echo "$arch: the kill never landed ($(status "$arch" "$flow" killed))"; return; }
        before_or_after "$arch" "$flow" killed "$program" || journal_left "$arch" "$flow" killed ||
          { echo "$arch: after the kill, neither before nor after, and no journal for the next run"; return; }
        [ "$(status "$arch" "$flow" recovered)" = 0 ] || { echo "$arch: the next install ended with $(status "$arch" "$flow" recovered)"; return; }
        whole "$arch" "$flow" recovered "$program" || { echo "$arch: the next install is not whole"; return; }
        no_journal "$arch" "$flow" recovered || { echo "$arch: the next install left the journal"; return; }
        if [ -f "$(state "$arch" lifecycle install)/registry" ]; then
          as_clean_install "$arch" "$flow" recovered || { echo "$arch: the records differ from a clean install's"; return; }
        fi ;;
    esac
  done
}

steps_of() {
  case "$1" in
    lifecycle) echo install reinstall uninstall ;;
    failing) echo failing ;;
    switch) echo switch ;;
    killed) echo recovered ;;
  esac
}

for flow in "${flows[@]}"; do
  echo "$flow"
  t=$SECONDS
  run_x64 "$flow"
  t64=$((SECONDS - t)); t=$SECONDS
  run_x86 "$flow"
  bad="$(verdict "$flow")"
  if [ -n "$bad" ] && emulator_crash "$flow"; then
    echo "  (x86: $bad, with a crash of Wine under emulation in the output: run again once)"
    RETRIES=$((RETRIES + 1))
    run_x86 "$flow"
    bad="$(verdict "$flow")"
  fi
  echo "  (x64 twin $t64 s, x86 under emulation $((SECONDS - t)) s)"
  case "$flow" in
    lifecycle) what="silent install, reinstall and the entry's quiet uninstall end with 0; whole, whole, nothing left" ;;
    failing) what="an install onto a drive that is not there ends with 3 and leaves nothing" ;;
    switch) what="an unknown switch is refused with 5 and leaves nothing" ;;
    killed) what="killed early in an install: before, after or journaled; the next install ends with 0, whole, as a clean one" ;;
  esac
  expect "$what (x86 and x64)" --why '$bad; see $runs/x86/$flow and $runs/x64/$flow' -- test -z "$bad"
  for step in $(steps_of "$flow"); do
    for kind in registry files log; do
      [ "$kind" != log ] || [ -f "$runs/x64/$flow/$step.log" ] || [ -f "$runs/x86/$flow/$step.log" ] || continue
      label="the $kind is"; [ "$kind" = log ] && label="the log's lines are"; [ "$kind" = files ] && label="the files are"
      expect "$flow/$step: $label the x64 twin's" --why '$(differences $kind $flow $step)' -- \
        same_as_twin "$kind" "$flow" "$step"
    done
  done
done
finish

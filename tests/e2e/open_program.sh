#!/usr/bin/env bash
# The installed program still open during an upgrade or an uninstall, silent runs of
# the x86_64 twin under wine64 with the real installed kestrune.exe running (started
# by its Windows path, so its image is the installed file): the run never closes it
# unasked and ends with 7 before anything changed; /CLOSEAPPLICATIONS asks it to
# close (its window gets WM_CLOSE) and goes on; a program that will not close is
# never killed, and the run ends with 7 after the wait.
# Usage: tests/e2e/open_program.sh [kestrune-setup-x64.exe]
# Ends with "open-program: N passed, N failed, N skipped".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXE="$(realpath "${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}")"
PREFIX="$(wine_fresh_prefix)" || { echo "open-program: 0 passed, 1 failed, 0 skipped"; exit 1; }
PROGRAM_PID=""
cleanup() {
  stop_job -9 "$PROGRAM_PID"
  wine_drop_prefix "$PREFIX"
  stop_xvfb
}
trap cleanup EXIT
start_xvfb || { echo "open-program: 0 passed, 1 failed, 0 skipped"; exit 1; }
C="$PREFIX/drive_c"
cp "$EXE" "$C/setup.exe"
FOLDER='C:\Programas\Kestrune Abierto'
DIR="$C/Programas/Kestrune Abierto"

run() { (cd "$C" && WINEPREFIX="$PREFIX" timeout 300 "$WINE64" "$@" >/dev/null 2>"$C/err.txt"); echo $?; }
# The installed program, started by its Windows path; "stubborn" makes it ignore WM_CLOSE.
open_program() {
  (cd "$C" && if [ "${1:-}" = stubborn ]; then export KESTRUNE_SAMPLE_IGNORE_CLOSE=1; fi
   WINEPREFIX="$PREFIX" exec "$WINE64" "$FOLDER\\kestrune.exe" >/dev/null 2>&1) &
  PROGRAM_PID=$!
  wait_until 60 has_window KESTRUNE-STUDIO
}
program_running() { job_running "$PROGRAM_PID"; }
program_gone() { ! program_running && ! has_window KESTRUNE-STUDIO; }
end_program() {
  stop_job -9 "$PROGRAM_PID"
  wait "$PROGRAM_PID" 2>/dev/null
  PROGRAM_PID=""
}
# What an install is, to tell "as it was" from "done again with the same bytes": each
# file of the folder and the Start menu entry by identity, size, time and contents,
# and every key the install writes, whole. Fails when a key could not be read: two
# failed reads say the same and would compare equal.
install_state() {
  find "$DIR" "$C/users" \( -path "$DIR*" -o -name 'KESTRUNE-STUDIO.lnk' \) -printf '%p %i %s %T@\n' 2>&1 | sort
  find "$DIR" -type f -exec sha1sum {} + 2>&1 | sort
  local key read=0
  for key in "$RECORD" "$ENTRY" 'Software\Classes'; do reg_dump "$PREFIX" "$key" || read=1; done
  return "$read"
}
whole() {
  [ -f "$DIR/kestrune.exe" ] && [ -f "$DIR/kestrune_setup.exe" ] &&
    [ "$(reg_text "$PREFIX" "$RECORD" InstallDir)" = "$FOLDER" ] &&
    [ -n "$(reg_text "$PREFIX" "$ENTRY" DisplayVersion)" ] &&
    [ -z "$(find "$DIR" -name '*.kestrune-*' 2>/dev/null)" ]
}

check_eq "a first install" 0 "$(run setup.exe /S "/D=$FOLDER")"
expect "the program's window is up" -- open_program

echo "upgrade and uninstall without /CLOSEAPPLICATIONS"
# A failed read shows in the text and fails the checks below.
before="$(install_state)"
check_eq "an upgrade with the program open ends with 7" 7 "$(run setup.exe /S '/LOG=C:\up.log' "/D=$FOLDER")"
expect "its log names the program, the processes and the folder" --why '$(cat "$C/up.log")' -- \
  grep -qF "instalación: error 7: KESTRUNE-STUDIO está abierto (1 proceso en $FOLDER)" "$C/up.log"
expect "stderr says it too" --why '$(cat "$C/err.txt")' -- grep -q "KESTRUNE-STUDIO está abierto" "$C/err.txt"
expect "the program is still running" -- program_running
# as_it_was: the install, read whole, is as before; NOW holds what was read.
as_it_was() { NOW="$(install_state)" && [ "$before" = "$NOW" ]; }
as_before() { diff <(printf '%s\n' "$before") <(printf '%s\n' "$NOW") | head -n 20; grep -F '(reg export' <<<"$NOW"; }
expect "the install is as it was: files, times and keys" --why '$(as_before)' -- as_it_was
check_eq "an uninstall with the program open ends with 7" 7 "$(run "$DIR/kestrune_setup.exe" /S /UNINSTALL)"
expect "the program is still running after the uninstall" -- program_running
expect "nothing was removed or touched: files, times and keys" --why '$(as_before)' -- as_it_was

echo "/CLOSEAPPLICATIONS"
check_eq "an upgrade with /CLOSEAPPLICATIONS ends with 0" 0 \
  "$(run setup.exe /S /CLOSEAPPLICATIONS '/LOG=C:\close.log' "/D=$FOLDER")"
expect "the program closed through its window" -- wait_until 10 program_gone
expect "the log says it was asked and closed" --why '$(cat "$C/close.log")' -- \
  grep -q "se cerró" "$C/close.log"
expect "the upgrade is whole" -- whole
PROGRAM_PID=""

expect "the program's window is up again" -- open_program
check_eq "the entry's uninstall with /CLOSEAPPLICATIONS ends with 0" 0 \
  "$(run "$DIR/kestrune_setup.exe" /S /UNINSTALL /CLOSEAPPLICATIONS)"
expect "the program closed" -- wait_until 10 program_gone
expect "the folder is gone" -- wait_until 30 test ! -e "$DIR"
PROGRAM_PID=""

echo "a program that will not close"
check_eq "an install again" 0 "$(run setup.exe /S "/D=$FOLDER")"
expect "the stubborn program's window is up" -- open_program stubborn
started=$SECONDS
check_eq "/CLOSEAPPLICATIONS ends with 7 after the wait" 7 "$(run setup.exe /S /CLOSEAPPLICATIONS "/D=$FOLDER")"
waited=$((SECONDS - started))
expect "it waited about 30 s ($waited s)" -- bash -c "[ $waited -ge 29 ] && [ $waited -le 120 ]"
expect "the program was never killed" -- program_running
expect "the install is whole" -- whole
end_program

summary open-program

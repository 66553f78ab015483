#!/usr/bin/env bash
# The installer as a hostile machine treats it, silent runs of the x86_64 twin under
# wine64: killed in the middle of unpacking, disks that fill, files and folders
# another process holds, damaged install records and odd /D= folders. After every
# run the machine is as before or as after a successful run, and the next runs clean
# up whatever a killed one left.
# Usage: tests/e2e/hostile.sh [kestrune-setup-x64.exe [its -slow-program twin [holder.exe]]]
# Ends with "hostile: N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXE="${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}"
SLOW="${2:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64-slow-program.exe}"
HOLDER="${3:-$KESTRUNE_REPO/build/x64/tests/windows/holder.exe}"
LAUNCHER="$(dirname "$HOLDER")/launch_line.exe"
SAMPLE="$KESTRUNE_REPO/build/x64/sample_app/kestrune.exe"

PREFIX="$(wine_fresh_prefix)" || { echo "hostile: 0 passed, 1 failed"; exit 1; }
MOUNTED=""
cleanup() {
  [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
  wine_drop_prefix "$PREFIX"
}
trap cleanup EXIT
C="$PREFIX/drive_c"
cp "$EXE" "$C/setup.exe"
cp "$SLOW" "$C/setup-slow.exe"
cp "$HOLDER" "$C/holder.exe"
cp "$LAUNCHER" "$C/launch_line.exe"
OUT="$(mktemp)"
ERR="$(mktemp)"

# run PROGRAM ARGS...: a Windows program of the prefix, from C:\; prints its exit code.
run() { (cd "$C" && WINEPREFIX="$PREFIX" timeout 600 "$WINE64" "$@" >"$OUT" 2>"$ERR"); echo $?; }
run_line() { launch_line "$PREFIX" "$1" "$ERR"; }
reg() { WINEPREFIX="$PREFIX" "$WINE64" reg "$@" >/dev/null 2>&1; }
installed_dir() { reg_text "$PREFIX" "$RECORD" InstallDir; }
same_bytes() { cmp -s "$1" "$2"; }
# Nothing of ours in the registry (the key of the maker itself may stay).
no_records() {
  [ -z "$(installed_dir)" ] && [ -z "$(reg_text "$PREFIX" "$ENTRY" DisplayName)" ] &&
    [ -z "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)" ]
}
# What a user sees of an install in C:\$1: both files whole, recorded, listed, the type.
whole_install() {
  local dir="$C/${1//\\//}"
  same_bytes "$dir/kestrune.exe" "${2:-$SAMPLE}" && [ -s "$dir/kestrune_setup.exe" ] &&
    [ "$(installed_dir)" = "C:\\$1" ] &&
    [ "$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)" = "\"C:\\$1\\kestrune_setup.exe\" /S /UNINSTALL" ] &&
    [ "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)" = "KESTRUNE.STUDIO.File" ]
}
describe_state() {
  echo "record=$(installed_dir) entry=$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString) files: $(find "$C/$1" 2>&1 | tr '\n' ' ')"
}
# The entry's own quiet uninstall, as Settings would run it.
quiet_uninstall() {
  local quiet program
  quiet="$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)"
  program="$(printf '%s' "$quiet" | sed -n 's/^"\([^"]*\)" .*/\1/p')"
  run "$program" /S /UNINSTALL
}
ours_left() { find "$C" -maxdepth 4 \( -name 'kestrune*' -o -name 'Quorvel' \) ! -path "$C/users/*" 2>/dev/null; }
temp_left() { find "$C/users" -maxdepth 5 -name 'kestrune-*' 2>/dev/null; }
nothing_left() { no_records && [ -z "$(ours_left)" ] && [ -z "$(temp_left)" ]; }
check_nothing_left() {
  if wait_until 30 nothing_left; then pass "$1"; else fail "$1" "left: $(ours_left) $(temp_left) record=$(installed_dir)"; fi
}

echo "what a deployment tool sees"
# /D= takes the rest of the line, /LOG= included: the tool has only the exit code and stderr.
# Here the folder becomes "C:\kt /LOG=C:\kt.log", whose "kt " Windows would change.
check_eq "a swallowed /LOG= makes a folder that is refused with 5" 5 "$(run setup.exe /S '/D=C:\kt' '/LOG=C:\kt.log')"
if grep -q "termina en punto o en espacio" "$ERR"; then pass "the reason of a refused folder is on stderr"; else fail "the reason of a refused folder is on stderr" "stderr: $(cat "$ERR")"; fi
check_eq "an install onto a drive that is not there ends with 3" 3 "$(run setup.exe /S '/D=Q:\kt')"
if grep -q "No se pudo crear la carpeta" "$ERR"; then pass "the reason of a failed silent install is on stderr"; else fail "the reason of a failed silent install is on stderr" "stderr: $(cat "$ERR")"; fi
check_eq "/HANDOFF= typed by a user is an unknown switch" 5 "$(run setup.exe /S '/HANDOFF=1,2')"

echo "odd /D= folders"
# Every name on the drive but Wine's own system folder and the line run_line hands
# over, with its kind and size.
drive_listing() { find "$C" -path "$C/windows" -prune -o ! -path "$C/line.txt" -printf '%P %y %s\n' | sort; }
drive_before="$(drive_listing)"
while IFS='|' read -r what folder; do
  code="$(run setup.exe /S "/D=$folder")"
  if [ "$code" = 5 ]; then pass "$what is refused with 5 before anything is made"; else fail "$what is refused with 5 before anything is made" "exit $code, stderr: $(head -c 400 "$ERR")"; fi
done <<EOF
a relative folder|relativa\\aqui
a drive-relative folder|C:relativa
trailing dots Windows would drop|C:\\puntos\\x...
a trailing space Windows would drop|C:\\espacio \\x
a folder too long to start the program from|C:\\$(printf 'carpeta-larga-%02d\\' $(seq 1 16))x
the drive's root through dot-dots|C:\\dd\\..\\..\\..
the drive's root|C:\\
EOF
# Half of a UTF-16 pair in the folder, as a Windows program can pass it: it has no
# UTF-8 form, and would be installed under another name (U+FFFD).
check_eq "a folder with half of a UTF-16 pair is refused with 5" 5 "$(run_line 'C:\setup.exe /S /D=C:\mitad'$'\355\240\200''x')"
if grep -q "carácter UTF-16 incompleto" "$ERR"; then pass "the reason of the half pair is on stderr"; else fail "the reason of the half pair is on stderr" "stderr: $(cat "$ERR")"; fi
if [ "$(drive_listing)" = "$drive_before" ] && no_records; then
  pass "the refused folders made nothing: the drive's listing is as before, no record"
else
  fail "the refused folders made nothing: the drive's listing is as before, no record" \
    "$(diff <(printf '%s\n' "$drive_before") <(drive_listing) | head -n 20) record=$(installed_dir)"
fi
while IFS='|' read -r what typed canonical; do
  code="$(run setup.exe /S "/D=$typed")"
  if [ "$code" = 0 ] && [ "$(installed_dir)" = "$canonical" ]; then
    pass "$what installs and records $canonical"
  else
    fail "$what installs and records $canonical" "exit $code, recorded $(installed_dir)"
  fi
  check_eq "$what uninstalls itself through its entry" 0 "$(quiet_uninstall)"
  check_nothing_left "$what leaves nothing after its uninstall"
  if [ ! -e "$C/raro" ]; then pass "$what: the folders the install made are gone"; else fail "$what: the folders the install made are gone" "$(find "$C/raro")"; fi
done <<EOF
the \\\\?\\ form|\\\\?\\C:\\raro\\extendida|C:\\raro\\extendida
dot-dot components|C:\\raro\\a\\..\\..\\raro\\b|C:\\raro\\b
a dot component|C:\\raro\\.\\c|C:\\raro\\c
doubled separators|C:\\raro\\\\d|C:\\raro\\d
EOF

echo "a second install elsewhere"
check_eq "the first install ends with 0" 0 "$(run setup.exe /S '/D=C:\primera\k')"
check_eq "a second install into another folder ends with 0" 0 "$(run setup.exe /S '/D=C:\segunda\k')"
if whole_install 'segunda\k' && [ ! -e "$C/primera" ]; then
  pass "only the second folder holds the product; the first one's folders are gone"
else
  fail "only the second folder holds the product; the first one's folders are gone" "$(describe_state primera) $(describe_state segunda)"
fi
check_eq "its uninstall ends with 0" 0 "$(quiet_uninstall)"
check_nothing_left "no folder of either install is left"

echo "damaged records"
check_eq "an install to damage the record of" 0 "$(run setup.exe /S '/D=C:\kd')"
while IFS='|' read -r what type data; do
  reg add "HKCU\\$RECORD" /v InstallDir /t "$type" /d "$data" /f
  code="$(run setup.exe /S /UNINSTALL)"
  if [ "$code" = 4 ] && [ -f "$C/kd/kestrune.exe" ] && [ -f "$C/kd/kestrune_setup.exe" ] &&
    [ -n "$(reg_text "$PREFIX" "$ENTRY" DisplayName)" ] && [ -n "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)" ]; then
    pass "$what: the uninstall ends with 4 and keeps everything"
  else
    fail "$what: the uninstall ends with 4 and keeps everything" "exit $code, $(describe_state kd)"
  fi
done <<EOF
a number instead of a folder|REG_DWORD|7
a relative folder|REG_SZ|kd
an empty text|REG_SZ|
bytes instead of text|REG_BINARY|43003a005c00
a 40 kB text|REG_SZ|C:\\$(head -c 20000 /dev/zero | tr '\0' 'x')
a drive that is not there|REG_SZ|Q:\\kd
EOF
reg add "HKCU\\$RECORD" /v InstallDir /t REG_SZ /d 'C:\kd' /f
check_eq "with its record mended, the uninstall ends with 0" 0 "$(quiet_uninstall)"
check_nothing_left "and nothing is left"

echo "a failed uninstall changes nothing"
for hold in "file|C:\\kh\\kestrune.exe" "folder|C:\\kh"; do
  kind="${hold%%|*}" target="${hold#*|}"
  check_eq "an install to hold a $kind of" 0 "$(run setup.exe /S '/D=C:\kh')"
  rm -f "$C/release"
  (cd "$C" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\holder.exe' "$kind" "$target" 'C:\release' >"$C/holder.out" 2>&1) &
  holder_pid=$!
  if ! wait_until 30 grep -q held "$C/holder.out"; then fail "the holder holds the $kind" "$(cat "$C/holder.out")"; fi
  code="$(quiet_uninstall)"
  if [ "$code" = 4 ] && whole_install kh && [ -z "$(temp_left)" ]; then
    pass "with the $kind held, the uninstall ends with 4 and the install stays whole and listed"
  else
    fail "with the $kind held, the uninstall ends with 4 and the install stays whole and listed" "exit $code, $(describe_state kh) temp: $(temp_left)"
  fi
  touch "$C/release"
  wait "$holder_pid" 2>/dev/null
  check_eq "once the $kind is released, the entry's uninstall ends with 0" 0 "$(quiet_uninstall)"
  check_nothing_left "and nothing is left"
done

echo "a failed reinstall while the installer copy is held"
# The reinstall keeps the copy's earlier version under a temporary name while it
# works; held, the copy cannot be put back under it, and that name stays behind.
check_eq "an install whose copy will be held" 0 "$(run setup.exe /S '/D=C:\kb')"
rm -f "$C/release"
(cd "$C" && WINEPREFIX="$PREFIX" timeout 120 "$WINE64" 'C:\holder.exe' file 'C:\kb\kestrune_setup.exe' 'C:\release' >"$C/holder.out" 2>&1) &
holder_pid=$!
if ! wait_until 30 grep -q held "$C/holder.out"; then fail "the holder holds the copy" "$(cat "$C/holder.out")"; fi
check_eq "the reinstall with the copy held ends with 3" 3 "$(run setup.exe /S '/D=C:\kb')"
touch "$C/release"
wait "$holder_pid" 2>/dev/null
if whole_install kb; then pass "the install is whole after the failed reinstall"; else fail "the install is whole after the failed reinstall" "$(describe_state kb)"; fi
check_eq "its uninstall ends with 0" 0 "$(quiet_uninstall)"
check_nothing_left "and nothing is left, the temporary names of the failed reinstall included"

echo "another run holds the setup lock"
# For the installer's whole wait (two minutes): the run gives up with 1618, Windows
# Installer's "another installation is in progress", and changes nothing.
rm -f "$C/release"
(cd "$C" && WINEPREFIX="$PREFIX" timeout 400 "$WINE64" 'C:\holder.exe' mutex 'Local\Quorvel.kestrune_studio.setup' 'C:\release' >"$C/holder.out" 2>&1) &
holder_pid=$!
if wait_until 30 grep -q held "$C/holder.out"; then
  started=$SECONDS
  check_eq "an install while another run holds the lock ends with 1618" 1618 "$(run_line 'C:\setup.exe /S /D=C:\kl')"
  waited=$((SECONDS - started))
  if [ "$waited" -ge 118 ]; then pass "it waited the two minutes first ($waited s)"; else fail "it waited the two minutes first ($waited s)"; fi
  if grep -q "sigue en curso" "$ERR"; then pass "the reason is on stderr"; else fail "the reason is on stderr" "stderr: $(cat "$ERR")"; fi
  if [ ! -e "$C/kl" ] && no_records; then pass "it made nothing"; else fail "it made nothing" "$(describe_state kl)"; fi
else
  fail "the holder owns the setup lock" "$(cat "$C/holder.out")"
fi
touch "$C/release"
wait "$holder_pid" 2>/dev/null
check_eq "once the lock is free, the same install ends with 0" 0 "$(run_line 'C:\setup.exe /S /D=C:\kl')"
check_eq "its uninstall ends with 0" 0 "$(quiet_uninstall)"
check_nothing_left "and nothing is left"

echo "killed while unpacking"
# The slow twin carries a program of a gigabyte: a kill lands in the middle of it.
partial_grew() { [ "$(stat -c %s "$C/$1/kestrune.exe.kestrune-partial" 2>/dev/null || echo 0)" -gt 50000000 ]; }
kill_mid_unpack() {
  (cd "$C" && WINEPREFIX="$PREFIX" exec "$WINE64" 'C:\setup-slow.exe' /S "/D=C:\\$1" >/dev/null 2>&1) &
  local pid=$!
  if wait_until 120 partial_grew "$1"; then
    stop_job -9 "$pid"
    wait "$pid" 2>/dev/null
    pass "the kill landed while the program was being unpacked ($2)"
  else
    fail "the kill landed while the program was being unpacked ($2)" "$(ls -la "$C/$1" 2>&1)"
    stop_job -9 "$pid"
    wait "$pid" 2>/dev/null
  fi
}
kill_mid_unpack kk "first install"
if [ ! -e "$C/kk/kestrune.exe" ] && no_records; then pass "no program under its name and nothing recorded after the killed first install"; else fail "no program under its name and nothing recorded after the killed first install" "$(describe_state kk)"; fi
check_eq "the next install ends with 0" 0 "$(run setup.exe /S '/D=C:\kk')"
if whole_install kk && [ ! -e "$C/kk/kestrune.exe.kestrune-partial" ]; then pass "it is whole, and the killed run's partial file is gone"; else fail "it is whole, and the killed run's partial file is gone" "$(describe_state kk)"; fi
kill_mid_unpack kk "upgrade"
if whole_install kk; then pass "the earlier install is whole and listed after the killed upgrade"; else fail "the earlier install is whole and listed after the killed upgrade" "$(describe_state kk)"; fi
check_eq "the next uninstall ends with 0" 0 "$(quiet_uninstall)"
check_nothing_left "and nothing is left, the killed run's partial file included"

echo "disks that fill"
# A small tmpfs as drive E: (root may mount); without it these checks cannot run here.
DISK="$(mktemp -d)"
small_disk() {
  [ -n "$MOUNTED" ] && umount "$MOUNTED"
  MOUNTED=""
  mount -t tmpfs -o "size=$1" tmpfs "$DISK" 2>/dev/null || return 1
  MOUNTED="$DISK"
  ln -sfn "$DISK" "$PREFIX/dosdevices/e:"
}
# used_blocks: the blocks the small disk holds now.
used_blocks() { stat -f -c '%b %f' "$DISK" | awk '{ print $1 - $2 }'; }
if small_disk 4m; then
  # The room is checked before anything is written: the 1 GB program onto 4 MB ends at
  # once with 112 (a full disk, as Windows' ERROR_DISK_FULL), the log and stderr naming
  # what is needed and what is free, and the disk is never written to (watched during
  # the run: a rollback would also leave it empty).
  before_blocks="$(used_blocks)"
  (most="$before_blocks"; while [ ! -e "$DISK.done" ]; do b="$(used_blocks)"; [ "$b" -gt "$most" ] && most="$b"; echo "$most" >"$DISK.most"; done) &
  watcher=$!
  check_eq "the 1 GB program onto a 4 MB disk is refused with 112 before anything is written" 112 \
    "$(run setup-slow.exe /S '/LOG=C:\room.log' '/D=E:\k')"
  touch "$DISK.done"; wait "$watcher"
  needed_mb=$(( ($(stat -c %s "$KESTRUNE_REPO/build/x64/slow_program/kestrune.exe") + $(stat -c %s "$SLOW") + 1048575) / 1048576 ))
  free_mb=$(( $(stat -f -c '%a * %S' "$DISK") / 1048576 ))
  room_line="No hay espacio suficiente en el disco para instalar KESTRUNE-STUDIO en E:\\k: se necesitan $needed_mb MB y hay $free_mb MB libres. No se cambió nada."
  if grep -qF "instalación: error 112: $room_line" "$C/room.log" && grep -qxF "$room_line" <(tr -d '\r' <"$ERR"); then
    pass "its log and stderr name the room needed ($needed_mb MB) and the room free ($free_mb MB)"
  else
    fail "its log and stderr name the room needed ($needed_mb MB) and the room free ($free_mb MB)" "log: $(cat "$C/room.log" 2>&1); stderr: $(cat "$ERR")"
  fi
  if [ "$(cat "$DISK.most")" = "$before_blocks" ] && [ -z "$(ls -A "$DISK")" ] && no_records; then
    pass "nothing was written on the disk meanwhile, nothing recorded"
  else
    fail "nothing was written on the disk meanwhile, nothing recorded" "blocks $before_blocks, at most $(cat "$DISK.most") during the run; $(ls -la "$DISK")"
  fi
  rm -f "$DISK.done" "$DISK.most"
  # A disk that fills while the install writes (another program taking the room after
  # the check): staged by the test build's claimed room, the run is undone whole.
  export KESTRUNE_TEST_SPACE_AVAILABLE=1099511627776
  # A deployment tool reads a full disk from the exit code (Windows' ERROR_DISK_FULL)
  # and the log, which says why; the log lives on C:, where there is room.
  check_eq "a first install that does not fit ends with 112 (a full disk)" 112 \
    "$(run setup-slow.exe /S '/LOG=C:\full.log' '/D=E:\k')"
  if grep -q "instalación: error 112: No se pudo escribir kestrune.exe en la carpeta:" "$C/full.log" &&
    grep -q "(os error 112)" "$C/full.log"; then
    pass "its log names the step and the full disk"
  else
    fail "its log names the step and the full disk" "$(cat "$C/full.log" 2>&1)"
  fi
  if [ -z "$(ls -A "$DISK")" ] && no_records; then pass "it leaves the disk empty and nothing recorded"; else fail "it leaves the disk empty and nothing recorded" "$(ls -la "$DISK")"; fi
  # Room for the program, not for the installer's copy (it is larger).
  small_disk "$(( $(stat -c %s "$SAMPLE") + 256 * 1024 ))"
  check_eq "an install whose installer copy does not fit ends with 112" 112 "$(run setup.exe /S '/D=E:\k')"
  if [ -z "$(ls -A "$DISK")" ] && no_records; then pass "it leaves the disk empty and nothing recorded"; else fail "it leaves the disk empty and nothing recorded" "$(ls -laR "$DISK")"; fi
  small_disk 8m
  check_eq "an install on the small disk" 0 "$(run setup.exe /S '/D=E:\k')"
  check_eq "an upgrade that no longer fits ends with 112" 112 "$(run setup-slow.exe /S '/D=E:\k')"
  if same_bytes "$DISK/k/kestrune.exe" "$SAMPLE" && [ "$(installed_dir)" = 'E:\k' ] &&
    [ "$(ls -A "$DISK/k" | sort | tr '\n' ' ')" = "kestrune.exe kestrune_setup.exe " ]; then
    pass "the earlier install is whole, recorded and alone on the disk"
  else
    fail "the earlier install is whole, recorded and alone on the disk" "$(ls -la "$DISK/k") record=$(installed_dir)"
  fi
  unset KESTRUNE_TEST_SPACE_AVAILABLE
  check_eq "its uninstall ends with 0" 0 "$(quiet_uninstall)"
  check_nothing_left "and nothing is left"
  rm -f "$PREFIX/dosdevices/e:"
  umount "$DISK"
  MOUNTED=""
else
  skip "disks that fill: 10 checks" "no tmpfs could be mounted here (root is needed)"
fi
rmdir "$DISK" 2>/dev/null
rm -f "$OUT" "$ERR"

summary hostile

#!/usr/bin/env bash
# A download users can trust, on the x86_64 twin under wine64: a damaged or cut
# installer refuses to run (exit 6) before any folder, file or key exists, in a
# silent run and in a window; a build signed with a throwaway CA verifies, installs,
# and its kept copy still verifies; a damaged signature is a damaged download.
# Usage: tests/e2e/integrity.sh [kestrune-setup-x64.exe]
# Ends with "integrity: N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXE="$(realpath "${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}")"
BUILD="$KESTRUNE_REPO/build/x64"

PREFIX="$(wine_fresh_prefix)" || { echo "integrity: 0 passed, 1 failed"; exit 1; }
WORK="$(mktemp -d)"
cleanup() {
  stop_xvfb 2>/dev/null
  wine_drop_prefix "$PREFIX"
  rm -rf "$WORK"
}
trap cleanup EXIT
C="$PREFIX/drive_c"

# run EXE ARGS...: the program from C:\ of the prefix; prints its exit code.
run() { (cd "$C" && WINEPREFIX="$PREFIX" timeout 300 "$WINE64" "$@" >"$WORK/out" 2>"$WORK/err"); echo $?; }
nothing_of_ours() {
  [ ! -e "$C/kt" ] && [ -z "$(reg_text "$PREFIX" "$RECORD" InstallDir)" ] &&
    [ -z "$(reg_text "$PREFIX" "$ENTRY" DisplayName)" ] && [ -z "$(reg_text "$PREFIX" 'Software\Classes\.sid' @)" ]
}
# expect_refused WHAT FILE: a silent install of FILE ends with 6, says why in the log,
# and leaves nothing.
expect_refused() {
  local what="$1" file="$2"
  rm -f "$C/d.log"
  check_eq "$what: exit 6" 6 "$(run "$file" /S '/LOG=C:\d.log' '/D=C:\kt')"
  if grep -q "dañado o incompleto" "$C/d.log" 2>/dev/null; then pass "$what: the log says it is damaged"
  else fail "$what: the log says it is damaged" "log: $(cat "$C/d.log" 2>/dev/null) stderr: $(cat "$WORK/err")"; fi
  if grep -q "El instalador está dañado o incompleto. Descárguelo de nuevo." "$WORK/err" 2>/dev/null; then
    pass "$what: stderr says it is damaged"
  else fail "$what: stderr says it is damaged" "stderr: $(cat "$WORK/err")"; fi
  if nothing_of_ours; then pass "$what: no folder, file or key made"
  else
    fail "$what: no folder, file or key made" "$(find "$C/kt" 2>&1 | head -3) $(reg_text "$PREFIX" "$RECORD" InstallDir)"
    # So that the next case starts from a clean machine again.
    [ -f "$C/kt/kestrune_setup.exe" ] && run 'C:\kt\kestrune_setup.exe' /S /UNINSTALL >/dev/null
  fi
}
# expect_installs WHAT FILE: installs silently, then goes away again.
expect_installs() {
  check_eq "$1: installs (exit 0)" 0 "$(run "$2" /S '/D=C:\kt')"
  check_eq "$1: uninstalls (exit 0)" 0 "$(run 'C:\kt\kestrune_setup.exe' /S /UNINSTALL)"
  wait_until 30 nothing_of_ours || fail "$1: nothing left after the uninstall" "$(find "$C/kt" 2>&1 | head -3)"
}
# flipped SOURCE OFFSET NAME: a copy of SOURCE in the prefix with one bit of the byte
# at OFFSET flipped; prints its Windows path.
flipped() {
  cp "$1" "$C/$3.exe"
  printf "$(printf '\\x%02x' $(($(od -An -tu1 -j "$2" -N1 "$1") ^ 0x20)))" |
    dd of="$C/$3.exe" bs=1 seek="$2" conv=notrunc status=none
  echo "C:\\$3.exe"
}
# offset_of FILE NEEDLE_FILE: where the middle 64 bytes of NEEDLE_FILE sit in FILE.
offset_of() {
  python3 - "$1" "$2" <<'PY'
import sys
hay = open(sys.argv[1], 'rb').read(); needle = open(sys.argv[2], 'rb').read()
mid = len(needle) // 2
print(hay.find(needle[mid:mid + 64]) + 10)
PY
}

echo "an untouched download"
expect_installs "the unsigned installer" "$EXE"

echo "a damaged download refuses to run, whatever part is hit"
read -r text_size text_file_at < <(x86_64-w64-mingw32-objdump -h "$EXE" | awk '$2 == ".text" { print $3, $6 }')
text_at=$((0x$text_file_at + 0x$text_size / 2))
while IFS='|' read -r what offset; do
  if [ -z "$offset" ] || [ "$offset" -lt 10 ]; then fail "$what: found in the installer" "offset '$offset'"; continue; fi
  expect_refused "$what" "$(flipped "$EXE" "$offset" damaged)"
done <<TABLE
a byte of the compressed program|$(offset_of "$EXE" "$BUILD/app_compressed.gz")
a byte of the background picture|$(offset_of "$EXE" "$KESTRUNE_REPO/assets/image.png")
a byte of the icon picture|$(offset_of "$EXE" "$KESTRUNE_REPO/assets/icon.jpg")
a byte of the fonts|$(offset_of "$EXE" "$BUILD/fonts/text.ttf")
a byte of the code|$text_at
a byte of the PE headers (a section's size)|$(( $(od -An -tu4 -j 60 -N4 "$EXE") + 24 + 240 + 16 ))
TABLE
# Cut short, the file is refused by Windows' loader itself, before any code of ours.
head -c "$(($(stat -c %s "$EXE") - 4096))" "$EXE" >"$C/cut.exe"
status="$(run 'C:\cut.exe' /S '/D=C:\kt')"
if [ "$status" != 0 ] && nothing_of_ours; then pass "a download cut short never installs (exit $status)"
else fail "a download cut short never installs" "exit $status"; fi
cp "$EXE" "$C/longer.exe" && printf 'x' >>"$C/longer.exe"
expect_refused "a byte appended" 'C:\longer.exe'

echo "a damaged installer started by a person says so in a box"
# The silent runs' Wine session knew no display: a new one starts with the screen.
WINEPREFIX="$PREFIX" wineserver -k >/dev/null 2>&1
WINEPREFIX="$PREFIX" timeout 60 wineserver -w >/dev/null 2>&1
start_xvfb
flipped "$EXE" "$(offset_of "$EXE" "$KESTRUNE_REPO/assets/image.png")" damaged-window >/dev/null
cp "$BUILD/tests/windows/window_command.exe" "$C/window_command.exe"
# The texts of the box's controls, read from another process of the prefix: any box
# of the product's title would do for has_window, whatever it says.
box_text() { WINEPREFIX="$PREFIX" timeout 60 "$WINE64" 'C:\window_command.exe' text KESTRUNE-STUDIO 2>/dev/null | tr -d '\r'; }
box_says_damaged() { box_text | grep -qF "El instalador está dañado o incompleto. Descárguelo de nuevo."; }
start_installer "$C/damaged-window.exe" "$PREFIX" "$WORK/window.log"
if wait_until 60 has_window "KESTRUNE-STUDIO"; then
  pass "a message box comes up"
  box="$(window_by_title "KESTRUNE-STUDIO")"
  expect "the box says: El instalador está dañado o incompleto. Descárguelo de nuevo." \
    --why 'box: $(box_text | head -c 300)' -- wait_until 30 box_says_damaged
  screenshot integrity-damaged >/dev/null
  xdotool key --window "$box" Return 2>/dev/null
else
  fail "a message box comes up" "$(cat "$WORK/window.log")"
fi
check_eq "after the box, exit 6" 6 "$(wait_exit "$WORK/window.log" 60)"
end_session "$PREFIX"
if grep -q "Damaged installer: " "$WORK/window.log"; then pass "standard error says why"; else fail "standard error says why" "$(cat "$WORK/window.log")"; fi
if nothing_of_ours; then pass "the window run made nothing"
else fail "the window run made nothing" "$(ls -d "$C/kt" 2>&1) | InstallDir: $(reg_text "$PREFIX" "$RECORD" InstallDir) | entry: $(reg_text "$PREFIX" "$ENTRY" DisplayName) | .sid: $(reg_text "$PREFIX" 'Software\Classes\.sid' @)"; fi

echo "INSTALAR pressed before a damaged installer's verdict waits for it"
# One byte appended: only the check sees it, the window and the install would work.
# The test build holds the verdict back until the release file exists, so the press
# comes first however quickly this machine reads the file.
cp "$EXE" "$C/held.exe" && printf 'x' >>"$C/held.exe"
anything_made() {
  [ -n "$(reg_text "$PREFIX" "$RECORD" InstallDir)" ] || compgen -G "$C/users/*/AppData/Local/Quorvel" >/dev/null
}
export KESTRUNE_TEST_SELF_CHECK_RELEASE='C:\verdict.release'
start_installer "$C/held.exe" "$PREFIX" "$WORK/held.log"
unset KESTRUNE_TEST_SELF_CHECK_RELEASE
if expect "the window of the held check reaches Configure" --why 'reader: $(reader | head -n 3); output: $(cat "$WORK/held.log")' -- \
  eval 'wait_until 60 has_window "$TITLE" && wait_until 30 reader_shows "button \"COMENZAR\"" &&
    reader --press COMENZAR >/dev/null && wait_screen "CONFIGURACIÓN" 20'; then
  reader --press INSTALAR >/dev/null
  expect "INSTALAR before the verdict makes no folder and no record while the verdict is held" \
    --why 'InstallDir: $(reg_text "$PREFIX" "$RECORD" InstallDir); screen: $(reader | head -n 1)' -- eval '! wait_until 10 anything_made'
fi
touch "$C/verdict.release"
if wait_until 60 has_window "KESTRUNE-STUDIO"; then
  xdotool key --window "$(window_by_title "KESTRUNE-STUDIO")" Return 2>/dev/null
fi
check_eq "once the verdict is known, the box and exit 6" 6 "$(wait_exit "$WORK/held.log" 60)"
end_session "$PREFIX"
if nothing_of_ours && ! anything_made; then pass "the held run made nothing"
else
  fail "the held run made nothing" "InstallDir: $(reg_text "$PREFIX" "$RECORD" InstallDir)"
  # So that the signed cases start from a clean machine again.
  installed="$(reg_text "$PREFIX" "$RECORD" InstallDir)"
  [ -n "$installed" ] && run "$installed\\kestrune_setup.exe" /S /UNINSTALL >/dev/null
fi

# The chain goes into the signature, as a release's would (its intermediates), so the
# certificates themselves are checked too.
echo "signed with a throwaway CA"
if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
  fail "osslsigncode and openssl are installed" "run scripts/install-deps.sh"
else
  ca="$WORK/ca"
  mkdir -p "$ca"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n' >"$ca/leaf.ext"
  password="$(head -c 18 /dev/urandom | base64)"
  if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 2 \
       -subj "/CN=Throwaway test CA" -addext "basicConstraints=critical,CA:TRUE" \
       -addext "keyUsage=critical,keyCertSign" >/dev/null 2>&1 &&
     openssl req -newkey rsa:2048 -nodes -keyout "$ca/signer.key" -out "$ca/signer.csr" \
       -subj "/CN=Quorvel test signer" >/dev/null 2>&1 &&
     openssl x509 -req -in "$ca/signer.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
       -out "$ca/signer.pem" -days 2 -extfile "$ca/leaf.ext" >/dev/null 2>&1 &&
     openssl pkcs12 -export -inkey "$ca/signer.key" -in "$ca/signer.pem" -certfile "$ca/ca.pem" -out "$ca/signer.p12" \
       -passout "pass:$password" >/dev/null 2>&1; then
    pass "a throwaway CA and code-signing certificate"
  else
    fail "a throwaway CA and code-signing certificate"
  fi
  signed_build="$KESTRUNE_REPO/build/x64-signed"
  started=$SECONDS
  if (cd "$KESTRUNE_REPO" && cmake --preset x64 -B "$signed_build" -DKESTRUNE_BUILD_TESTS=OFF \
        -DKESTRUNE_DIST_DIR="$signed_build/dist" -DKESTRUNE_SIGN_PKCS12="$ca/signer.p12" \
        -DKESTRUNE_SIGN_URL=https://quorvel.invalid/kestrune >"$WORK/signed-build.log" 2>&1 &&
      KESTRUNE_SIGN_PASSWORD="$password" cmake --build "$signed_build" --target kestrune_setup >>"$WORK/signed-build.log" 2>&1); then
    pass "a signed build ($((SECONDS - started)) s)"
  else
    fail "a signed build" "$(tail -n 20 "$WORK/signed-build.log")"
  fi
  if grep -qF "$password" "$WORK/signed-build.log" "$signed_build/CMakeCache.txt" 2>/dev/null; then
    fail "the key's password is neither in the build's output nor in its cache"
  else
    pass "the key's password is neither in the build's output nor in its cache"
  fi
  SIGNED="$signed_build/dist/kestrune-setup-x64.exe"
  verify() { osslsigncode verify -CAfile "$ca/ca.pem" -in "$1" >"$WORK/verify.log" 2>&1; }
  if verify "$SIGNED"; then pass "the installer's signature verifies against the CA"
  else fail "the installer's signature verifies against the CA" "$(tail -n 5 "$WORK/verify.log")"; fi
  if verify "$signed_build/app_compressed.gz.program.exe"; then pass "the carried program's signature verifies"
  else fail "the carried program's signature verifies" "$(tail -n 5 "$WORK/verify.log")"; fi
  cp "$SIGNED" "$C/signed.exe"
  check_eq "the signed installer installs (exit 0)" 0 "$(run 'C:\signed.exe' /S '/D=C:\kt')"
  if cmp -s "$SIGNED" "$C/kt/kestrune_setup.exe" && verify "$C/kt/kestrune_setup.exe"; then
    pass "the kept copy is the signed download, and verifies"
  else
    fail "the kept copy is the signed download, and verifies" "$(tail -n 5 "$WORK/verify.log")"
  fi
  if verify "$C/kt/kestrune.exe"; then pass "the installed program came out signed"
  else fail "the installed program came out signed" "$(tail -n 5 "$WORK/verify.log")"; fi
  check_eq "the signed install uninstalls (exit 0)" 0 "$(run 'C:\kt\kestrune_setup.exe' /S /UNINSTALL)"
  wait_until 30 nothing_of_ours || fail "nothing left after the signed uninstall"
  osslsigncode remove-signature -in "$SIGNED" -out "$C/unsigned-again.exe" >/dev/null 2>&1
  expect_installs "with its signature removed" 'C:\unsigned-again.exe'

  read -r table_at table_size < <(python3 - "$SIGNED" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', b, 60)[0]; opt = pe + 24
d = opt + (112 if struct.unpack_from('<H', b, opt)[0] == 0x20b else 96)
print(*struct.unpack_from('<II', b, d + 32))
PY
)
  while IFS='|' read -r what offset; do
    expect_refused "$what" "$(flipped "$SIGNED" "$offset" damaged-signed)"
  done <<TABLE
the signature's header|$((table_at + 20))
the middle of the certificate table|$((table_at + table_size / 2))
the signature value|$((table_at + table_size - 100))
a byte of the signed image|$(offset_of "$SIGNED" "$KESTRUNE_REPO/assets/image.png")
TABLE
  head -c "$(($(stat -c %s "$SIGNED") - 50))" "$SIGNED" >"$C/signed-cut.exe"
  expect_refused "a signed download cut inside its signature" 'C:\signed-cut.exe'
fi

summary integrity
[ "$E2E_FAILED" -eq 0 ]

#!/usr/bin/env bash
# The product is a 32-bit Windows GUI program that needs only Windows' own DLLs.
# Usage: tests/pe/check.sh EXE ; prints checks and "pe: N passed, N failed".
set -uo pipefail
exe="$1"
passed=0
failed=0
check() {
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); echo "  ok   $1"
  else failed=$((failed + 1)); echo "  FAIL $1"; echo "       expected: $2 | saw: $3"; fi
}
if [ ! -f "$exe" ]; then
  check "the product exists" "$exe" "nothing"
else
  check "the product exists" yes yes
  format="$(objdump -f "$exe" | sed -n 's/.*file format \([^ ]*\).*/\1/p')"
  check "its PE header says i386" "pei-i386" "$format"
  subsystem="$(objdump -p "$exe" | awk '$1 == "Subsystem" { print $2 }')"
  check "its subsystem is 2 (Windows GUI)" "00000002" "$subsystem"
  # Only system DLLs: no libstdc++, libgcc, winpthread or zlib beside the exe.
  dlls="$(objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')"
  foreign="$(echo "$dlls" | tr ' ' '\n' | grep -E 'libstdc|libgcc|pthread|zlib|libz|imgui' || true)"
  check "it imports no DLL of the toolchain (imports: $dlls)" "" "$foreign"
  # Every import a KnownDLL: Windows maps those from the system folder only, so no
  # DLL planted beside the installer can be loaded before its first line runs.
  known=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll gdi32.dll gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "
  unknown=""
  for dll in $dlls; do
    case "$known" in *" $dll "*) ;; *) unknown="$unknown $dll" ;; esac
  done
  check "it imports only KnownDLLs (imports: $dlls)" "" "$unknown"
  check "its manifest asks for no elevation" "1" "$(strings "$exe" | grep -c 'level="asInvoker"')"
fi
echo "pe: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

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
  # Windows 8 is the floor: an import of a later function makes the loader refuse to
  # start the program on 8 and 8.1. The functions newer than Windows 8 that this code
  # base (ImGui's Win32 backend included) could reach, with the first Windows that
  # has them, from each function's "Minimum supported client" in Microsoft's
  # documentation. They may only be looked up at run time.
  newer=" GetDpiForWindow:10-1607 GetDpiForSystem:10-1607 GetSystemMetricsForDpi:10-1607
    AdjustWindowRectExForDpi:10-1607 EnableNonClientDpiScaling:10-1607 SetThreadDpiAwarenessContext:10-1607
    GetThreadDpiAwarenessContext:10-1607 GetWindowDpiAwarenessContext:10-1607 AreDpiAwarenessContextsEqual:10-1607
    SetProcessDpiAwarenessContext:10-1703 GetDpiForMonitor:8.1 SetProcessDpiAwareness:8.1 GetProcessDpiAwareness:8.1
    GetAwarenessFromDpiAwarenessContext:10-1607 SystemParametersInfoForDpi:10-1607 GetDpiFromDpiAwarenessContext:10-1803
    SetThreadDescription:10-1607 GetSystemCpuSetInformation:10 CreatePseudoConsole:10-1809 "
  imported=" $(objdump -p "$exe" | awk '/DLL Name:/ { in_dll = 1; next } in_dll && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | tr '\n' ' ') "
  too_new=""
  for entry in $newer; do
    name="${entry%%:*}"
    case "$imported" in *" $name "*) too_new="$too_new $entry" ;; esac
  done
  check "it imports nothing newer than Windows 8 ($(echo "$imported" | wc -w) functions checked)" "" "$too_new"
  supported="$(strings "$exe" | grep -c 'supportedOS Id=')"
  check "its manifest declares Windows 8, 8.1 and 10/11, nothing older" "3 0" "$supported $(strings "$exe" | grep -c '35138b9a-5d96-4fbd-8e2d-a2440225f93a')"
  facts="$(python3 "$(dirname "${BASH_SOURCE[0]}")/inspect.py" "$exe")"
  fact() { echo "$facts" | sed -n "s/^$1=//p"; }
  check "no link time in its header (two builds give the same bytes)" "0" "$(fact timestamp)"
  check "its icon has frames of 16, 24, 32, 48 and 256 pixels" "16,24,32,48,256" "$(fact icon_sizes)"
  check "its resources are tagged Spanish (0c0a), like its version block" "0c0a" "$(fact languages)"
  check "its seal matches its bytes" "matches" "$(fact seal)"
  # The fault layer of the test builds names itself; the product never carries it
  # (the x64 twin, built with it, shows that the check can see it).
  check "it holds no fault injection" 0 "$(grep -a -c kestrune-fault-injection-layer "$exe")"
  # Nor the test builds' hooks (slowed frames, still screens), read from variables
  # named KESTRUNE_TEST_*.
  check "it reads no test hook" 0 "$(grep -a -c KESTRUNE_TEST_ "$exe")"
  twin="$(dirname "$exe")/kestrune-setup-x64.exe"
  if [ -f "$twin" ]; then
    check "the x64 twin, built for the tests, does hold it (the check sees it)" 1 \
      "$(grep -a -c kestrune-fault-injection-layer "$twin" | sed 's/^[1-9][0-9]*$/1/')"
    check "the x64 twin reads the test hooks (the check sees them)" 1 \
      "$(grep -a -c KESTRUNE_TEST_ "$twin" | sed 's/^[1-9][0-9]*$/1/')"
  fi
fi
echo "pe: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

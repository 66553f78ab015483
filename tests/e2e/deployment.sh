#!/usr/bin/env bash
# What deployment tools do with the x86_64 twin under wine64: the command line
# winget composes from the manifest the build wrote (experience, log, location
# last, its tokens replaced verbatim), started with that exact line (no argument
# quoting in between) for a profile folder with a space and an accent; the
# detection rule of a device-management tool (the Installed-apps entry's
# DisplayVersion) after the install and after the entry's quiet uninstall.
# Usage: tests/e2e/deployment.sh [kestrune-setup-x64.exe]
# Ends with "deployment: N passed, N failed, N skipped".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

EXE="$(realpath "${1:-$KESTRUNE_REPO/build/dist/kestrune-setup-x64.exe}")"
MANIFEST="$KESTRUNE_REPO/build/dist/winget/$(basename "$EXE" .exe)/Quorvel.KestruneStudio.installer.yaml"
LAUNCHER="$KESTRUNE_REPO/build/x64/tests/windows/launch_line.exe"

PREFIX="$(wine_fresh_prefix)" || { echo "deployment: 0 passed, 1 failed, 0 skipped"; exit 1; }
trap 'wine_drop_prefix "$PREFIX"' EXIT
C="$PREFIX/drive_c"
cp "$EXE" "$C/kestrune-setup.exe"
cp "$LAUNCHER" "$C/launch_line.exe"

# manifest_value KEY: a value of the installer manifest (InstallerSwitches.Log, ...).
manifest_value() {
  python3 -c 'import sys, yaml
d = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
for k in sys.argv[2].split("."): d = d[k] if not isinstance(d, list) else d[0][k]
print(d)' "$MANIFEST" "$1"
}
# run_line LINE: starts LINE exactly as written; prints its exit code.
run_line() {
  printf '%s\n' "$1" >"$C/line.txt"
  (cd "$C" && WINEPREFIX="$PREFIX" timeout 300 "$WINE64" 'C:\launch_line.exe' 'C:\line.txt' >/dev/null 2>&1)
  echo $?
}
# The detection rule a device-management tool is given: the entry's DisplayVersion.
detected_version() { reg_text "$PREFIX" "$ENTRY" DisplayVersion; }

silent="$(manifest_value InstallerSwitches.Silent)"
log_switch="$(manifest_value InstallerSwitches.Log)"
location_switch="$(manifest_value InstallerSwitches.InstallLocation)"
version="$(manifest_value PackageVersion)"
[ -n "$silent" ] && [ -n "$log_switch" ] && [ -n "$location_switch" ] && [ -n "$version" ] ||
  fail "the manifest's switches and version are read" "$MANIFEST"

profile='C:\users\Diseño Gráfico'
diag="$profile\\AppData\\Local\\Packages\\Microsoft.DesktopAppInstaller_8wekyb3d8bbwe\\LocalState\\DiagOutputDir"
log="$diag\\WinGet-Quorvel.KestruneStudio.1.0.10-2026-12-17-16-20-00.000.log"
folder="$profile\\AppData\\Local\\Mis Programas\\KESTRUNE STUDIO"
# winget makes its log folder before it starts the installer.
mkdir -p "$C/users/Diseño Gráfico/AppData/Local/Packages/Microsoft.DesktopAppInstaller_8wekyb3d8bbwe/LocalState/DiagOutputDir"
unix() { printf '%s' "$C/${1#C:\\}" | tr '\\' '/'; }

line="\"C:\\kestrune-setup.exe\" $silent ${log_switch/<LOGPATH>/$log} ${location_switch/<INSTALLPATH>/$folder}"

echo "run as the system account (winget's systemNotSupported), staged by the test build"
# Wine's processes are never S-1-5-18: the test build takes the account from
# KESTRUNE_TEST_USER_SID, so that the refusal is seen from the command line on.
check_eq "the composed line run as the system account ends with 8" 8 "$(KESTRUNE_TEST_USER_SID=S-1-5-18 run_line "$line")"
expect "the log says why" --why '$(cat "$(unix "$log")" 2>&1)' -- grep -q "error 8: " "$(unix "$log")"
check_eq "as the system account no key of ours is made" "(absent) (absent) (absent) (absent)" \
  "$(reg_dump "$PREFIX" "$RECORD") $(reg_dump "$PREFIX" "$ENTRY") $(reg_dump "$PREFIX" 'Software\Classes\KESTRUNE.STUDIO.File') $(reg_dump "$PREFIX" 'Software\Classes\.sid')"
programs="$(unix "$profile\\AppData\\Local\\Mis Programas")"
start_menu_entry="$(printf '%s\n' "$C"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/KESTRUNE-STUDIO.lnk)"
expect "as the system account no folder and no Start menu entry is made" \
  --why '$(ls -A "$(dirname "$programs")" "$start_menu_entry" 2>&1)' -- \
  eval 'test ! -e "$programs" && test ! -e "$start_menu_entry"'

echo "winget install --location, a profile folder with a space and an accent"
echo "  line: $line"
check_eq "the composed line installs (exit 0)" 0 "$(run_line "$line")"
expect "the program is in the folder with the space and the accent" -- test -f "$(unix "$folder")/kestrune.exe"
check_eq "the folder is recorded" "$folder" "$(reg_text "$PREFIX" "$RECORD" InstallDir)"
expect "the log is where winget asked, and says the install ended" --why '$(cat "$(unix "$log")" 2>&1)' -- \
  grep -q "instalación: terminada" "$(unix "$log")"
check_eq "the detection rule finds the manifest's version in the entry" "$version" "$(detected_version)"
# What winget matches an installed program by is what the install really wrote.
product_code="$(manifest_value AppsAndFeaturesEntries.ProductCode)"
check_eq "the manifest's ProductCode names the Installed-apps key the install wrote" "$(manifest_value AppsAndFeaturesEntries.DisplayName)" \
  "$(reg_text "$PREFIX" "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code" DisplayName)"
for field in DisplayName Publisher DisplayVersion; do
  check_eq "the manifest's $field is the entry's" "$(manifest_value "AppsAndFeaturesEntries.$field")" "$(reg_text "$PREFIX" "$ENTRY" "$field")"
done
manifest_extensions="$(python3 -c 'import sys, yaml
d = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(sorted("." + e for e in d["FileExtensions"])))' "$MANIFEST")"
# Every extension key of the user's Classes whose file type is ours, whatever its name.
WINEPREFIX="$PREFIX" "$WINE64" reg export 'HKCU\Software\Classes' 'C:\classes.reg' /y >/dev/null 2>&1
registered="$(iconv -f UTF-16LE -t UTF-8 "$C/classes.reg" 2>/dev/null | tr -d '\r' | awk '
  /^\[HKEY_CURRENT_USER\\Software\\Classes\\\.[^\\]*\]$/ { key = $0; sub(/^.*\\/, "", key); sub(/\]$/, "", key); next }
  /^\[/ { key = ""; next }
  key != "" && $0 == "@=\"KESTRUNE.STUDIO.File\"" { print key }' | sort | tr '\n' ' ')"
check_eq "the manifest's FileExtensions are the extensions the install registered" "$manifest_extensions" "${registered% }"

echo "the entry's quiet uninstall, as a device-management tool runs it"
quiet="$(reg_text "$PREFIX" "$ENTRY" QuietUninstallString)"
check_eq "the quiet uninstall with a quoted log ends with 0" 0 "$(run_line "$quiet ${log_switch/<LOGPATH>/$log}")"
expect "the folder is gone" -- test ! -e "$(unix "$folder")"
check_eq "the detection rule no longer finds the program" "" "$(detected_version)"
expect "the log says the uninstall ended" -- grep -q "desinstalación: terminada" "$(unix "$log")"

echo "winget install without --location: the proposed folder"
line="\"C:\\kestrune-setup.exe\" $silent ${log_switch/<LOGPATH>/$log}"
check_eq "the line without a location installs (exit 0)" 0 "$(run_line "$line")"
recorded="$(reg_text "$PREFIX" "$RECORD" InstallDir)"
expect "it goes to the local application-data folder" --why "recorded: $recorded" -- \
  bash -c '[[ "$1" == *'"'"'\AppData\Local\Quorvel\kestrune_studio'"'"' ]]' _ "$recorded"
check_eq "the detection rule finds it" "$version" "$(detected_version)"

echo "what the manifest tells winget of the installer, against what it does"
local_app_data="$(cd "$C" && WINEPREFIX="$PREFIX" "$WINE64" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')"
check_eq "DefaultInstallLocation is the folder an install without a location went to" \
  "$(python3 -c 'import sys; print(sys.argv[1].replace("%LOCALAPPDATA%", sys.argv[2]))' \
    "$(manifest_value InstallationMetadata.DefaultInstallLocation)" "$local_app_data")" "$recorded"
check_eq "Scope user: the entry and the record are this user's, none is the machine's" "user (absent) (absent)" \
  "$(manifest_value Scope) $(reg_dump "$PREFIX" "$ENTRY" HKLM) $(reg_dump "$PREFIX" "$RECORD" HKLM)"
check_eq "ElevationRequirement elevationProhibited: the installer never asks for elevation" \
  'elevationProhibited requestedExecutionLevel level="asInvoker"' \
  "$(manifest_value ElevationRequirement) $(grep -aoE 'requestedExecutionLevel level="[A-Za-z]+"' "$EXE" | sort -u)"
# An exe installer gets only the manifest's switches from winget; an upgrade with
# UpgradeBehavior install runs it over the install, silent with progress by default.
with_progress="$(manifest_value InstallerSwitches.SilentWithProgress)"
check_eq "InstallerType exe, UpgradeBehavior install: the line winget upgrades with ends with 0" "exe install 0" \
  "$(manifest_value InstallerType) $(manifest_value UpgradeBehavior) $(run_line "\"C:\\kestrune-setup.exe\" $with_progress ${log_switch/<LOGPATH>/$log}")"
entries() { reg_dump "$PREFIX" 'Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -c '^"DisplayName"="KESTRUNE-STUDIO"$'; }
check_eq "over the install, one Installed-apps entry and the same folder" "1 $recorded" \
  "$(entries) $(reg_text "$PREFIX" "$RECORD" InstallDir)"

echo "the unquoted log switch of older advice breaks on the space, and says so"
check_eq "/LOG= unquoted with a space is refused as a bad argument (5)" 5 \
  "$(run_line "\"C:\\kestrune-setup.exe\" /S /LOG=$log /D=$folder")"

summary deployment

#!/bin/bash
# One silent flow of an installer, run the same way under wine64 (the x64 twin) and
# inside the emulated i386 root (the shipped 32-bit product), so that their results
# can be compared file by file. Records, under OUT/FLOW/:
#   STEP.exit      the installer's exit status
#   STEP.state/    what the machine holds after the step (see snapshot)
#   STEP.log       the installer's /LOG= file, if it wrote one
#
#   flows.sh FLOW   with WINE (the loader), WINESERVER, TEMPLATE (a prefix to copy),
#                   EXE (the installer) and OUT set.
# FLOW: lifecycle (install, reinstall, the entry's quiet uninstall), failing (a drive
# that is not there), switch (an unknown switch), killed (killed early in an install,
# then installed again).
set -u
flow="$1"
dir="$OUT/$flow"
rm -rf "$dir" && mkdir -p "$dir"
export WINEPREFIX="$dir/prefix"
cp -a "$TEMPLATE/." "$WINEPREFIX/"
rm -f "$WINEPREFIX/.ready"
C="$WINEPREFIX/drive_c"
cp "$EXE" "$C/setup.exe"

# Wine writes its registry out when its server ends; a server that does not end
# (a service hung under emulation) is stopped.
settle() {
  timeout 120 "$WINESERVER" -w 2>/dev/null || { timeout 20 "$WINESERVER" -k 2>/dev/null; sleep 1; }
}

# run STEP ARGS...: the installer from C:\, its status in STEP.exit.
run() {
  local step="$1"; shift
  (cd "$C" && timeout 600 "$WINE" 'C:\setup.exe' "$@" >"$dir/$step.out" 2>&1)
  echo $? >"$dir/$step.exit"
}

# What a person or a later run would find: the folder's files, the program's bytes,
# leftovers in the temporary folders, and our keys of the user's registry (Wine's
# user.reg: written times dropped).
snapshot() {
  local step="$1" out="$dir/$1.state"
  settle
  mkdir -p "$out"
  (cd "$C" && find kt -printf '%p %y\n' 2>/dev/null | sort) >"$out/files"
  [ -f "$C/kt/kestrune.exe" ] && cp "$C/kt/kestrune.exe" "$out/kestrune.exe"
  (cd "$C" && find users -maxdepth 7 -name 'kestrune-*' 2>/dev/null | sort) >"$out/temporary"
  awk '
    /^\[/ { keep = ($0 ~ /^\[Software\\\\(Quorvel|Classes\\\\\.|Classes\\\\KESTRUNE|Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quorvel)/)
            if (keep) { sub(/\] [0-9]+$/, "]"); print }
            next }
    /^#time=/ { next }
    keep && NF { print }' "$WINEPREFIX/user.reg" >"$out/registry"
  [ -f "$C/$step.log" ] && sed 's/^[0-9-]* [0-9:]* //' "$C/$step.log" >"$dir/$step.log"
  return 0
}

case "$flow" in
  lifecycle)
    run install /S '/LOG=C:\install.log' '/D=C:\kt'
    snapshot install
    run reinstall /S '/LOG=C:\reinstall.log' '/D=C:\kt'
    snapshot reinstall
    # As the Installed-apps entry runs it: the copy beside the program, which steps
    # aside so that the folder can go, and a clean-up copy that ends the job.
    (cd "$C" && timeout 600 "$WINE" 'C:\kt\kestrune_setup.exe' /S /UNINSTALL >"$dir/uninstall.out" 2>&1)
    echo $? >"$dir/uninstall.exit"
    for _ in $(seq 120); do [ -e "$C/kt" ] || break; sleep 0.5; done
    snapshot uninstall
    ;;
  failing)
    run failing /S '/LOG=C:\failing.log' '/D=Q:\kt'
    snapshot failing
    ;;
  switch)
    run switch /S /X
    snapshot switch
    ;;
  killed)
    # Killed as soon as it has written its first log line (it has the folder by then),
    # as a power cut or the task manager would.
    (cd "$C" && exec "$WINE" 'C:\setup.exe' /S '/LOG=C:\killed.log' '/D=C:\kt' >"$dir/killed.out" 2>&1) &
    pid=$!
    for _ in $(seq 1200); do
      grep -q . "$C/killed.log" 2>/dev/null && break
      jobs -pr | grep -qx "$pid" || break
      sleep 0.05
    done
    # Only while it is still our running job: an ended one's PID may be another's by now.
    if jobs -pr | grep -qx "$pid" && kill -9 "$pid" 2>/dev/null; then echo killed >"$dir/killed.exit"; else echo "ended before the kill" >"$dir/killed.exit"; fi
    wait "$pid" 2>/dev/null
    snapshot killed
    run recovered /S '/LOG=C:\recovered.log' '/D=C:\kt'
    snapshot recovered
    ;;
  *)
    echo "flows.sh: unknown flow $flow" >&2
    exit 2
    ;;
esac

# Sourced by the suites that run the 32-bit product under emulation: the e2e
# helpers, the emulation's script, the closing lines, the lines that name a crash of
# the emulator or of Wine under it (never the product's), and the installer's window
# started inside the emulated root.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
emulation="$repo/scripts/x86-emulation.sh"
RETRIES=0

# x86_finish LABEL WHAT: how many WHAT ("flow(s) run") went again, the suite's closing line,
# exit 0.
x86_finish() {
  stop_xvfb
  echo "  (${RETRIES} $2 again after a crash of Wine under emulation)"
  summary "$1"
  exit 0
}

# Wine's own processes crash now and then under emulation (its services, winedbg,
# the loader): these lines in a run's output name such a crash, not the product's.
# ("Unhandled page fault" is not among them: Wine prints it for a crash of the
# product too, which must fail, never be run again.) A suite adds what its runs
# also meet.
X86_CRASHES="qemu: uncaught target signal|Assertion failed|starting debugger"
# A window run also meets Wine's desktop not up in time under emulation: the
# installer's first window is then refused ("CreateWindowExW: Invalid window
# handle", seen once on a prefix's first start).
X86_WINDOW_CRASHES="$X86_CRASHES|CreateWindowExW: Invalid window handle"

# x86_start_window DIR [VAR=VALUE...]: starts DIR/setup.exe with /CPU inside the root
# (DIR seen as /work, its Wine prefix DIR/prefix), maximized as users see it: Wine
# manages the window itself (Managed=N), as in the x64 twin's suites. The variables
# are the installer's; its output goes to DIR/out.txt, its exit status to DIR/exit,
# the emulation's own to DIR/emulation.txt. Sets RUNNER to what to stop.
x86_start_window() {
  local dir="$1"
  shift
  rm -f "$dir/exit"
  local run="
    export WINEPREFIX=/work/prefix
    wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    $* wine /work/setup.exe /CPU >>/work/out.txt 2>&1
    echo \$? >/work/exit
    timeout 60 wineserver -w 2>/dev/null || timeout 10 wineserver -k 2>/dev/null"
  KESTRUNE_X86_ENV="DISPLAY=$DISPLAY" timeout 1200 "$emulation" run --bind "$dir" -- sh -c "$run" \
    >>"$dir/emulation.txt" 2>&1 &
  RUNNER=$!
}

# window_or_end STATUS_FILE: the installer's window is up, or it ended without one
# (its status written); for wait_until.
window_or_end() { has_window "$TITLE" || test -s "$1"; }

# The last lines the installer printed in DIR/out.txt, Wine's fixme lines aside.
x86_output() { tr -d '\r\000' <"$1/out.txt" 2>/dev/null | grep -av fixme | tail -n 5 | tr '\n' ' '; }

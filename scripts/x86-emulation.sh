#!/usr/bin/env bash
# Runs the shipped 32-bit installer for real. These machines' kernel runs no 32-bit
# code and Debian's Wine dies in its WoW64 mode, so the product runs under qemu's
# i386 user-mode emulation, with Debian's i386 Wine in an i386 Debian root.
#
#   x86-emulation.sh setup                   makes what is missing (a few minutes
#                                            the first time, seconds afterwards)
#   x86-emulation.sh run [--bind DIR] -- COMMAND [ARG...]
#                                            runs COMMAND inside the i386 root, DIR
#                                            (default: the current folder) seen as /work
#   x86-emulation.sh template                prints the Wine prefix to copy for a test
#
# Everything lives in a cache folder outside the clone ($KESTRUNE_X86_CACHE, default
# /var/tmp/kestrune-x86), so later runs on the same machine reuse it:
#   qemu-i386   static, from the qemu-user package of Debian's next release
#               (QEMU_RELEASE), unpacked, not installed
#   root/       debootstrapped i386 root with wine32
#   template/   a booted Wine prefix, its crash debugger removed
# Each step leaves a stamp naming what it was made from; a changed patch or package
# list remakes that step and those after it.
#
# No host configuration is touched: emulated programs start through a binfmt_misc
# registration made inside a private user + mount + pid namespace (kernels since 6.7
# give each user namespace its own), and every process dies with that namespace.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE="${KESTRUNE_X86_CACHE:-/var/tmp/kestrune-x86}"
# Debian 12's qemu (7.2) needed a patch to run Wine at all (the signal frame's trap
# number, MAP_FIXED_NOREPLACE, a quicker search for free address space) and still
# crashed the installer's window within seconds once it was maximized; the next
# release's qemu (10.0) runs it unpatched, maximized as at Wine's default size.
QEMU_RELEASE="${KESTRUNE_QEMU_RELEASE:-trixie}"
ROOT_PACKAGES="wine,wine32,ca-certificates"
TEMPLATE_VERSION=1

say() { echo "x86-emulation: $*" >&2; }
die() { say "$*"; exit 1; }

codename() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }

# The archive this machine installs its release from, as deb lines of the release
# qemu is taken from (its own lists name no other release).
qemu_lists() {
  local site
  site="$(mirror)"
  [ -n "$site" ] || return 1
  printf 'deb %s %s main\n' "$site" "$QEMU_RELEASE"
}

# The archive this machine installs its release from.
mirror() {
  apt-get indextargets --format '$(SITE)' "Release: $(codename)" 'Created-By: Packages' | head -n1
}

# What qemu-i386 is made from: the release, and the recipe below (a new point release
# of the package is taken when the cache is made again).
qemu_stamp() { { echo "$QEMU_RELEASE"; declare -f build_qemu; codename; } | sha256sum | cut -c1-16; }
root_stamp() { printf '%s %s %s\n' "$(codename)" "$ROOT_PACKAGES" "$(qemu_stamp)"; }

# The next release's qemu-user package is statically linked: its qemu-i386 is the one
# that source builds (10.0, unpatched), taken from the package instead of compiled, which
# cost a quarter of an hour of a two-core machine's CI. The package is unpacked beside
# the cache, never installed, so the machine's own qemu (if any) stays as it is.
build_qemu() {
  local stamp work
  stamp="$(qemu_stamp)"
  [ -x "$CACHE/qemu-i386" ] && [ "$(cat "$CACHE/qemu-i386.stamp" 2>/dev/null)" = "$stamp" ] && return 0
  say "taking qemu-i386 from Debian $QEMU_RELEASE's qemu-user package"
  work="$CACHE/qemu-work"
  rm -rf "$work" && mkdir -p "$work/lists/partial"
  qemu_lists >"$work/sources.list" || die "this machine's apt names no archive to fetch qemu from"
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists")
  "${apt[@]}" update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; die "apt-get update of the $QEMU_RELEASE lists failed"; }
  (cd "$work" && "${apt[@]}" download qemu-user >>"$work/apt.log" 2>&1) ||
    { cat "$work/apt.log" >&2; die "downloading $QEMU_RELEASE's qemu-user failed"; }
  dpkg-deb --fsys-tarfile "$work"/qemu-user_*.deb | tar -x -C "$work" ./usr/bin/qemu-i386 ||
    die "unpacking qemu-i386 from qemu-user failed"
  # A binfmt_misc registration with F opens the interpreter once: it must need no
  # loader or library of the host.
  if readelf -l "$work/usr/bin/qemu-i386" | grep -q 'program interpreter'; then
    die "$QEMU_RELEASE's qemu-i386 is not statically linked"
  fi
  "$work/usr/bin/qemu-i386" --version | head -n1 >&2
  install -m 755 "$work/usr/bin/qemu-i386" "$CACHE/qemu-i386"
  echo "$stamp" >"$CACHE/qemu-i386.stamp"
  rm -rf "$work"
}

# Runs "bash -c SCRIPT ARGS..." as root of a new user, mount and pid namespace whose
# ids 0-65535 are the host's own (debootstrap and dpkg chown to system users), with
# its own binfmt_misc sending i386 programs to our qemu. The namespace, and every
# process in it, dies when this function's caller is stopped.
in_namespace() {
  local script="$1"; shift
  local me pid
  me="$(readlink /proc/self/ns/user)"
  unshare --user --mount --pid --fork --mount-proc --kill-child -- bash -c '
    until grep -q . /proc/self/uid_map; do sleep 0.02; done
    set -e
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":kestrune-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$KESTRUNE_QEMU:F" \
      >/proc/sys/fs/binfmt_misc/register
    set +e
    script="$1"; shift
    eval "$script"' namespace "$script" "$@" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT INT TERM
  local i
  for i in $(seq 500); do
    [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" != "$me" ] && break
    sleep 0.01
  done
  echo "0 0 65536" >"/proc/$pid/gid_map" && echo "0 0 65536" >"/proc/$pid/uid_map" ||
    die "cannot map the namespace's ids (this needs root)"
  local status=0
  wait "$pid" || status=$?
  trap - EXIT INT TERM
  return "$status"
}
export KESTRUNE_QEMU="$CACHE/qemu-i386"

# Mounts what programs in the root need, then runs "$@" inside it.
# shellcheck disable=SC2016 # expanded inside the namespace
ENTER_ROOT='
  R="$KESTRUNE_X86_ROOT"
  mount -t proc proc "$R/proc"
  mount --rbind /dev "$R/dev"
  mkdir -p "$R/work" && mount --bind "$KESTRUNE_X86_BIND" "$R/work"
  # The host'"'"'s X servers, for a window run with DISPLAY in KESTRUNE_X86_ENV.
  if [ -d /tmp/.X11-unix ]; then mkdir -p "$R/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$R/tmp/.X11-unix"; fi
  cd "$R/work" 2>/dev/null || true
  chroot "$R" env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d" ${KESTRUNE_X86_ENV:-} "$@"'

make_root() {
  local want
  want="$(root_stamp)"
  [ "$(cat "$CACHE/root/.kestrune-ready" 2>/dev/null)" = "$want" ] && return 0
  say "making the i386 root ($ROOT_PACKAGES) from $(mirror)"
  command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/install-deps.sh installs it)"
  rm -rf "$CACHE/root" "$CACHE/template"
  debootstrap --foreign --arch=i386 --variant=minbase --include="$ROOT_PACKAGES" "$(codename)" \
    "$CACHE/root" "$(mirror)" >"$CACHE/debootstrap.log" 2>&1 ||
    { tail -n 20 "$CACHE/debootstrap.log" >&2; die "debootstrap's first stage failed"; }
  # Inside the namespace no device nodes can be made: container=lxc tells debootstrap
  # to bind them instead.
  export KESTRUNE_X86_ROOT="$CACHE/root"
  in_namespace '
    R="$KESTRUNE_X86_ROOT"; mount -t proc proc "$R/proc"; mount --rbind /dev "$R/dev"
    container=lxc chroot "$R" /debootstrap/debootstrap --second-stage' >>"$CACHE/debootstrap.log" 2>&1 ||
    { tail -n 20 "$CACHE/root/debootstrap/debootstrap.log" "$CACHE/debootstrap.log" >&2 2>/dev/null
      rm -rf "$CACHE/root"; die "debootstrap's second stage failed"; }
  rm -rf "$CACHE/root/var/cache/apt/archives/"*.deb
  echo "$want" >"$CACHE/root/.kestrune-ready"
}

# Wine's own services still crash now and then under emulation: without a crash
# debugger such a crash ends that process instead of leaving winedbg waiting forever.
# shellcheck disable=SC2016 # runs inside the root
MAKE_TEMPLATE='
  export WINEPREFIX=/work/template
  wine wineboot -i >/dev/null 2>&1
  wine reg delete "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Classes" /f >/dev/null 2>&1
  timeout 60 wineserver -w || timeout 10 wineserver -k
  test -f /work/template/system.reg'

make_template() {
  [ "$(cat "$CACHE/template/.ready" 2>/dev/null)" = "$TEMPLATE_VERSION" ] && return 0
  say "booting the i386 Wine prefix"
  rm -rf "$CACHE/template"
  local attempt
  for attempt in 1 2; do
    run_in_root "$CACHE" sh -c "$MAKE_TEMPLATE" >"$CACHE/template.log" 2>&1 || true
    if [ -f "$CACHE/template/system.reg" ] && ! grep -q 'winedbg' "$CACHE/template/system.reg"; then
      echo "$TEMPLATE_VERSION" >"$CACHE/template/.ready"
      return 0
    fi
    say "booting the prefix failed (attempt $attempt); see $CACHE/template.log"
    rm -rf "$CACHE/template"
  done
  die "could not boot the i386 Wine prefix"
}

run_in_root() {
  local bind="$1"; shift
  export KESTRUNE_X86_ROOT="$CACHE/root" KESTRUNE_X86_BIND="$bind"
  in_namespace "$ENTER_ROOT" "$@"
}

setup() {
  mkdir -p "$CACHE"
  exec 9>"$CACHE/.lock"
  flock 9
  build_qemu
  make_root
  make_template
}

# The namespace's id map (0-65535 onto the host's own) needs root.
if [ "$(id -u)" -ne 0 ] && [ "${1:-}" != template ]; then
  exec sudo --preserve-env=KESTRUNE_X86_CACHE,KESTRUNE_X86_ENV "$0" "$@"
fi

case "${1:-}" in
  setup)
    started=$SECONDS
    setup
    say "ready in $CACHE ($((SECONDS - started)) s)"
    ;;
  run)
    shift
    bind="$PWD"
    if [ "${1:-}" = "--bind" ]; then bind="$(cd "$2" && pwd)"; shift 2; fi
    [ "${1:-}" = "--" ] && shift
    [ $# -gt 0 ] || die "run: no command"
    [ -f "$CACHE/root/.kestrune-ready" ] || die "not set up: run $0 setup first"
    run_in_root "$bind" "$@"
    ;;
  template)
    echo "$CACHE/template"
    ;;
  *)
    sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Installs every package the build and the tests need, then fetches the Dear ImGui
# source through apt (see fetch-imgui.sh). Safe to run again: apt skips what is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  # build
  cmake ninja-build g++ pkg-config dpkg-dev xz-utils
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64
  libz-mingw-w64-dev zlib1g-dev libstb-dev googletest libgtest-dev
  fonts-dejavu-core fonts-symbola fonttools
  # reference decoders for the benchmark
  libjpeg62-turbo-dev libpng-dev libspng-dev
  # signing a release, and the tests of a signed build
  osslsigncode openssl
  # the reproducible-build check: the second build's compiler and linker see another clock
  faketime
  # running and testing the Windows build
  wine wine64 xvfb xauth x11-utils xdotool xclip imagemagick libgl1-mesa-dri
  # reading back the shortcuts an install saves (target, working folder)
  liblnk-utils
  # validating the winget manifest the build writes against its published schemas
  python3-yaml python3-jsonschema
  # the start-up benchmark's probe of the screen
  libx11-dev
  # system fonts of other scripts, for the tests of glyphs found on demand
  fonts-wqy-microhei fonts-hosny-amiri
  # running the 32-bit product: an i386 root (x86-emulation.sh; qemu-i386 comes
  # unpacked from the next release's static qemu-user package, nothing to build)
  debootstrap
)

# fuzz/run.sh needs a clang with libFuzzer that compiles std::expected.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

stamp="/var/tmp/kestrune-deps.stamp"
want="$(printf '%s\n' "${packages[@]}" | sort | sha1sum | cut -c1-12)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  echo "install-deps: packages already present"
else
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
  echo "$want" | $SUDO tee "$stamp" >/dev/null || true
fi

"$here/fetch-imgui.sh"

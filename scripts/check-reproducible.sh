#!/usr/bin/env bash
# Builds one commit twice and compares the products byte for byte: both installers
# and the program each carries. The second build differs in everything a build may
# leak: its folder's name, the time zone, the locale, the umask, and the clock its
# compiler and linker see (three days and seven hours ahead, through libfaketime).
# Usage: scripts/check-reproducible.sh [COMMIT]   (default HEAD; the work tree's
# uncommitted changes are not part of it). Prints "reproducible: N passed, N failed".
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$repo" rev-parse "${1:-HEAD}")" || exit 2
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-repro.XXXXXX")"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); echo "  ok   $1"
  else failed=$((failed + 1)); echo "  FAIL $1"; echo "       first: $2 | second: $3"; fi
}

# build FOLDER [CMAKE-ARGUMENT...]: a clone of the commit, its x64 and x86 products (no tests).
build() {
  local dir="$1"
  shift
  git clone -q --no-hardlinks "$repo" "$dir" && git -C "$dir" checkout -q "$commit" || return 1
  # Dear ImGui from the work tree's copy when it has one (the same Debian source).
  if [ -f "$repo/.deps/imgui/imgui.h" ]; then
    mkdir -p "$dir/.deps" && cp -a "$repo/.deps/imgui" "$dir/.deps/imgui"
  fi
  "$dir/scripts/fetch-imgui.sh" >/dev/null || return 1
  local preset
  for preset in x64 x86; do
    (cd "$dir" && cmake --preset "$preset" -DKESTRUNE_BUILD_TESTS=OFF "$@" >"$dir.$preset.log" 2>&1 &&
      cmake --build --preset "$preset" >>"$dir.$preset.log" 2>&1) ||
      { echo "check-reproducible: building $preset in $dir failed; see the log:" >&2; tail -n 20 "$dir.$preset.log" >&2; return 1; }
  done
}

first="$work/a"
second="$work/second-build-in-a-longer-folder"
started=$SECONDS
build "$first" || { echo "reproducible: $passed passed, 1 failed"; exit 1; }
ahead="$(command -v faketime)" || { echo "check-reproducible: faketime is missing (scripts/install-deps.sh installs it)" >&2
  echo "reproducible: $passed passed, 1 failed"; exit 1; }
(
  umask 077
  export TZ=KIT-14 LC_ALL=POSIX LANG=POSIX
  build "$second" "-DCMAKE_CXX_COMPILER_LAUNCHER=$ahead;-f;+79h" "-DCMAKE_C_COMPILER_LAUNCHER=$ahead;-f;+79h" \
    "-DCMAKE_CXX_LINKER_LAUNCHER=$ahead;-f;+79h" "-DCMAKE_C_LINKER_LAUNCHER=$ahead;-f;+79h"
) || { echo "reproducible: $passed passed, 1 failed"; exit 1; }
echo "check-reproducible: two builds of ${commit:0:12} in $((SECONDS - started)) s"

for file in build/dist/kestrune-setup-x64.exe build/dist/kestrune-setup-x86.exe \
  build/x64/sample_app/kestrune.exe build/x86/sample_app/kestrune.exe; do
  a="$(sha256sum "$first/$file" 2>/dev/null | cut -c1-64)"
  b="$(sha256sum "$second/$file" 2>/dev/null | cut -c1-64)"
  # A product neither build made is a failure, never two equal absences.
  check "$file is the same in both builds (${a:0:16})" "${a:-missing from the first build}" "${b:-missing from the second build}"
done
echo "reproducible: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

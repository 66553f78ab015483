#!/usr/bin/env bash
# Regenerates the committed artwork in assets/ (needs g++, zlib1g-dev and libstb-dev).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -I/usr/include/stb -o "$out/artgen" "$repo/tools/artgen/artgen.cpp" -lz
"$out/artgen" "$repo/assets"
ls -l "$repo/assets"

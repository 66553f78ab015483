#!/usr/bin/env bash
# Fetches Dear ImGui 1.90.1 (Debian trixie's source package) into .deps/imgui.
# The deb-src entry is derived from this machine's own apt sources, and apt runs
# with a private list and state folder, so the machine's apt state is untouched.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${KESTRUNE_DEPS_DIR:-$repo/.deps}"
want_version="1.90.1"
dest="$deps/imgui"

if [ -f "$dest/imgui.h" ] && grep -qE "IMGUI_VERSION +\"$want_version\"" "$dest/imgui.h"; then
  echo "fetch-imgui: $dest already holds $want_version"
  exit 0
fi

# The main archive's URI and keyring: the first deb stanza whose suites are plain
# release names (not -security / -updates / -backports).
uri="" keyring=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  eval "$(awk '
    function flush() {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && plain && uri == "") { uri = u; key = k }
      types = ""; u = ""; k = ""; plain = 0
    }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
    /^URIs:/ { u = $2 }
    /^Signed-By:/ { k = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-/) plain = 1 }
    END { flush(); printf "f_uri=%s\nf_key=%s\n", uri, key }
  ' "$f")"
  if [ -n "$f_uri" ]; then uri="$f_uri"; keyring="$f_key"; break; fi
done
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri="$(awk '$1 == "deb" && $3 !~ /-/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
fi
if [ -z "$uri" ]; then
  echo "fetch-imgui: no Debian main archive found in this machine's apt sources" >&2
  exit 1
fi

work="$deps/apt"
rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
{
  echo "Types: deb-src"
  echo "URIs: $uri"
  echo "Suites: trixie"
  echo "Components: main"
  if [ -n "$keyring" ]; then echo "Signed-By: $keyring"; fi
} > "$work/trixie-src.sources"

apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "APT::Sandbox::User=root"
)
mkdir -p "$work/parts" && cp "$work/trixie-src.sources" "$work/parts/"
apt-get "${apt_opts[@]}" update
( cd "$work/src" && apt-get "${apt_opts[@]}" source imgui )

src_dir="$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'imgui-*' | head -n1)"
if [ -z "$src_dir" ] || ! grep -qE "IMGUI_VERSION +\"$want_version\"" "$src_dir/imgui.h"; then
  echo "fetch-imgui: the source package did not unpack to ImGui $want_version" >&2
  exit 1
fi
rm -rf "$dest"
mv "$src_dir" "$dest"
rm -rf "$work"
echo "fetch-imgui: ImGui $want_version in $dest"

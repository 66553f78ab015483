# Sourced by the scripts that run Windows programs under wine64: one template
# prefix per build tree, copied into a throwaway prefix for each test group.
# Never touches the user's default prefix.

KESTRUNE_REPO="${KESTRUNE_REPO:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
KESTRUNE_WINE_DIR="${KESTRUNE_WINE_DIR:-$KESTRUNE_REPO/build/wine}"
WINE64="${WINE64:-/usr/lib/wine/wine64}"
# Bump when the template's making changes, so existing build trees remake it.
KESTRUNE_TEMPLATE_VERSION=3
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: the tests need neither, and nothing may be downloaded.
# No winemenubuilder: Wine would start it for every shortcut saved, to mirror the
# shortcut into this machine's own menus, and it reads the shortcut's program while
# the tests replace or delete that file.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=;winemenubuilder.exe=d}"

# Makes the template prefix once (about 10 s); safe when several tests race for it.
wine_template() {
  local tpl="$KESTRUNE_WINE_DIR/template"
  mkdir -p "$KESTRUNE_WINE_DIR"
  (
    flock 9
    if [ ! -f "$tpl/.ready" ] || [ "$(cat "$tpl/.ready")" != "$KESTRUNE_TEMPLATE_VERSION" ]; then
      rm -rf "$tpl"
      WINEPREFIX="$tpl" "$WINE64" wineboot -i >/dev/null 2>&1 || true
      # Wine manages its windows itself, so a maximized window fills the virtual screen.
      WINEPREFIX="$tpl" "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # A new Wine prefix lacks HKCU\Software\Classes, which every Windows profile has.
      WINEPREFIX="$tpl" "$WINE64" reg add 'HKCU\Software\Classes' /f >/dev/null 2>&1
      # Wine links the profile's Desktop, Documents and the like to this machine's home
      # folder; on Windows they are the profile's own folders, and a shortcut saved on
      # the Desktop must land in the prefix, never in the host's home.
      local link
      for link in "$tpl"/drive_c/users/*/*; do
        if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
      done
      WINEPREFIX="$tpl" wineserver -w
      if [ -f "$tpl/system.reg" ]; then echo "$KESTRUNE_TEMPLATE_VERSION" >"$tpl/.ready"; fi
    fi
  ) 9>"$KESTRUNE_WINE_DIR/template.lock"
  [ -f "$tpl/.ready" ] || { echo "wine-env: could not create the template prefix $tpl" >&2; return 1; }
  echo "$tpl"
}

# Prints the path of a fresh copy of the template.
wine_fresh_prefix() {
  local tpl prefix
  tpl="$(wine_template)" || return 1
  mkdir -p "$KESTRUNE_WINE_DIR/prefixes"
  prefix="$(mktemp -d "$KESTRUNE_WINE_DIR/prefixes/p.XXXXXX")"
  cp -a "$tpl/." "$prefix/"
  echo "$prefix"
}

# Stops the wineserver of one prefix (never anybody else's) and deletes the prefix.
wine_drop_prefix() {
  local prefix="$1"
  [ -n "$prefix" ] && [ -d "$prefix" ] || return 0
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}

#!/usr/bin/env bash
# Signs one Windows executable in place with Authenticode (SHA-256), for the build.
# Usage: sign-file.sh FILE NAME URL TIMESTAMP_URL (PKCS12 | CERT KEY)
# URL and TIMESTAMP_URL may be empty. The key's password, if any, comes only from the
# environment (KESTRUNE_SIGN_PASSWORD) and reaches osslsigncode on its standard input,
# so it is never on a command line, in a log or in CMake's cache.
set -euo pipefail
file="$1" name="$2" url="$3" timestamp="$4"
shift 4
if [ "$#" -eq 1 ]; then
  identity=(-pkcs12 "$1")
elif [ "$#" -eq 2 ]; then
  identity=(-certs "$1" -key "$2")
else
  echo "sign-file.sh: give a PKCS#12 file, or a certificate and a key" >&2
  exit 2
fi
options=(-h sha256 -n "$name")
[ -n "$url" ] && options+=(-i "$url")
[ -n "$timestamp" ] && options+=(-ts "$timestamp")
signed="$file.signing"
rm -f "$signed"
if ! printf '%s' "${KESTRUNE_SIGN_PASSWORD:-}" |
  osslsigncode sign "${identity[@]}" -readpass - "${options[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign-file.sh: signing $file failed" >&2
  exit 1
fi
rm -f "$signed.log"
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"

#!/usr/bin/env bash
# Signs one Windows executable in place with Authenticode (SHA-256), for the build.
# Usage: sign-file.sh FILE --name=NAME [--url=URL] [--timestamp=URL]
#                      (--pkcs12=FILE | --cert=FILE --key=FILE)
# The key's password, if any, comes only from the environment (KESTRUNE_SIGN_PASSWORD)
# and reaches osslsigncode on its standard input, so it is never on a command line,
# in a log or in CMake's cache.
set -euo pipefail
file="$1"
shift
options=(-h sha256)
identity=()
for arg in "$@"; do
  case "$arg" in
    --name=*) options+=(-n "${arg#--name=}") ;;
    --url=*) options+=(-i "${arg#--url=}") ;;
    --timestamp=*) options+=(-ts "${arg#--timestamp=}") ;;
    --pkcs12=*) identity+=(-pkcs12 "${arg#--pkcs12=}") ;;
    --cert=*) identity+=(-certs "${arg#--cert=}") ;;
    --key=*) identity+=(-key "${arg#--key=}") ;;
    *) echo "sign-file.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
if [ "${#identity[@]}" -ne 2 ] && [ "${#identity[@]}" -ne 4 ]; then
  echo "sign-file.sh: give a PKCS#12 file, or a certificate and a key" >&2
  exit 2
fi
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

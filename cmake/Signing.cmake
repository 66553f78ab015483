# Authenticode signing of the carried program (before it is compressed) and of the
# installer (after it is sealed), when a code-signing certificate is given. Nothing
# changes without one. Each setting may also come from the environment variable of
# the same name; the key's password comes from the environment only
# (KESTRUNE_SIGN_PASSWORD), read when the build signs, never stored.
set(KESTRUNE_SIGN_PKCS12 "$ENV{KESTRUNE_SIGN_PKCS12}" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and key")
set(KESTRUNE_SIGN_CERT "$ENV{KESTRUNE_SIGN_CERT}" CACHE FILEPATH "PEM code-signing certificate (with KESTRUNE_SIGN_KEY)")
set(KESTRUNE_SIGN_KEY "$ENV{KESTRUNE_SIGN_KEY}" CACHE FILEPATH "PEM private key of KESTRUNE_SIGN_CERT")
set(KESTRUNE_SIGN_TIMESTAMP_URL "$ENV{KESTRUNE_SIGN_TIMESTAMP_URL}" CACHE STRING "RFC 3161 timestamp server; empty for none")
set(KESTRUNE_SIGN_URL "$ENV{KESTRUNE_SIGN_URL}" CACHE STRING "URL shown with the signature; empty for none")

set(KESTRUNE_SIGNING OFF)
set(_identity "")
if(KESTRUNE_SIGN_PKCS12)
  set(_identity "${KESTRUNE_SIGN_PKCS12}")
elseif(KESTRUNE_SIGN_CERT OR KESTRUNE_SIGN_KEY)
  if(NOT KESTRUNE_SIGN_CERT OR NOT KESTRUNE_SIGN_KEY)
    message(FATAL_ERROR "KESTRUNE_SIGN_CERT and KESTRUNE_SIGN_KEY go together")
  endif()
  set(_identity "${KESTRUNE_SIGN_CERT}" "${KESTRUNE_SIGN_KEY}")
endif()
if(_identity)
  foreach(f IN LISTS _identity)
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "Signing: ${f} does not exist")
    endif()
  endforeach()
  find_program(KESTRUNE_OSSLSIGNCODE osslsigncode REQUIRED)
  set(KESTRUNE_SIGNING ON)
  message(STATUS "Signing with ${_identity}")
endif()

# kestrune_sign_command(OUT_VAR NAME FILE): the command line that signs FILE in place.
function(kestrune_sign_command out_var name file)
  set(${out_var} bash ${PROJECT_SOURCE_DIR}/scripts/sign-file.sh ${file} ${name}
      "${KESTRUNE_SIGN_URL}" "${KESTRUNE_SIGN_TIMESTAMP_URL}" ${_identity} PARENT_SCOPE)
endfunction()

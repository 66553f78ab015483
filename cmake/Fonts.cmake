# The proportional face the screens are drawn in (DejaVu Sans) and the face that has
# the folder symbol U+1F4C1 (Symbola), both from Debian's font packages. The build
# keeps only the characters the installer can draw, which takes Symbola from 3 MB to
# a few KB; without pyftsubset the whole files are embedded.
set(KESTRUNE_TEXT_FONT "" CACHE FILEPATH "TrueType file of the proportional face (DejaVuSans.ttf)")
set(KESTRUNE_SYMBOL_FONT "" CACHE FILEPATH "TrueType file with U+1F4C1 (Symbola)")
if(NOT KESTRUNE_TEXT_FONT)
  find_file(KESTRUNE_TEXT_FONT_FOUND DejaVuSans.ttf
    PATHS /usr/share/fonts/truetype/dejavu NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  set(KESTRUNE_TEXT_FONT "${KESTRUNE_TEXT_FONT_FOUND}")
endif()
if(NOT KESTRUNE_SYMBOL_FONT)
  find_file(KESTRUNE_SYMBOL_FONT_FOUND NAMES Symbola_hint.ttf Symbola.ttf
    PATHS /usr/share/fonts/truetype/ancient-scripts /usr/share/fonts/truetype/symbola
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  set(KESTRUNE_SYMBOL_FONT "${KESTRUNE_SYMBOL_FONT_FOUND}")
endif()
foreach(font KESTRUNE_TEXT_FONT KESTRUNE_SYMBOL_FONT)
  if(NOT EXISTS "${${font}}")
    message(FATAL_ERROR "${font} not found: run scripts/install-deps.sh or pass -D${font}=<file>")
  endif()
endforeach()

find_program(KESTRUNE_PYFTSUBSET pyftsubset)
set(KESTRUNE_FONT_DIR "${CMAKE_BINARY_DIR}/fonts")
set(KESTRUNE_TEXT_FONT_FILE "${KESTRUNE_FONT_DIR}/text.ttf")
set(KESTRUNE_SYMBOL_FONT_FILE "${KESTRUNE_FONT_DIR}/symbol.ttf")
file(MAKE_DIRECTORY "${KESTRUNE_FONT_DIR}")
if(KESTRUNE_PYFTSUBSET)
  # Keep these ranges a superset of the ones src/ui/fonts.cpp bakes.
  set(_text_unicodes "U+0020-007E,U+00A0-024F,U+0370-03FF,U+0400-04FF,U+2010-205E,U+20AC,U+FFFD")
  add_custom_command(OUTPUT "${KESTRUNE_TEXT_FONT_FILE}"
    COMMAND "${KESTRUNE_PYFTSUBSET}" "${KESTRUNE_TEXT_FONT}" "--unicodes=${_text_unicodes}"
            "--output-file=${KESTRUNE_TEXT_FONT_FILE}"
    DEPENDS "${KESTRUNE_TEXT_FONT}" VERBATIM)
  add_custom_command(OUTPUT "${KESTRUNE_SYMBOL_FONT_FILE}"
    COMMAND "${KESTRUNE_PYFTSUBSET}" "${KESTRUNE_SYMBOL_FONT}" "--unicodes=U+1F4C1"
            "--output-file=${KESTRUNE_SYMBOL_FONT_FILE}"
    DEPENDS "${KESTRUNE_SYMBOL_FONT}" VERBATIM)
else()
  add_custom_command(OUTPUT "${KESTRUNE_TEXT_FONT_FILE}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KESTRUNE_TEXT_FONT}" "${KESTRUNE_TEXT_FONT_FILE}"
    DEPENDS "${KESTRUNE_TEXT_FONT}" VERBATIM)
  add_custom_command(OUTPUT "${KESTRUNE_SYMBOL_FONT_FILE}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KESTRUNE_SYMBOL_FONT}" "${KESTRUNE_SYMBOL_FONT_FILE}"
    DEPENDS "${KESTRUNE_SYMBOL_FONT}" VERBATIM)
endif()
add_custom_target(kestrune_fonts DEPENDS "${KESTRUNE_TEXT_FONT_FILE}" "${KESTRUNE_SYMBOL_FONT_FILE}")

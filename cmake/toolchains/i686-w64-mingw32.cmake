# The product: the 32-bit Windows installer that users run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(KESTRUNE_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRUNE_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUNE_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUNE_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Single-precision arithmetic exactly as on x86_64 (no x87 excess precision), so the
# animation computes the same values in the product and in its twin.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

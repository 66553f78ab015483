# The product: the 32-bit Windows installer that users run.
set(KESTRUNE_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Single-precision arithmetic exactly as on x86_64 (no x87 excess precision), so the
# animation computes the same values in the product and in its twin.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

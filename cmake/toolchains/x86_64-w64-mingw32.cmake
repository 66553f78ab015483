# The x86_64 twin: same sources and options as the product, runnable under wine64.
set(KESTRUNE_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

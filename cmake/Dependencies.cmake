# Third-party code comes from the machine (Debian packages) or from FetchContent;
# none of it lives in this repository.
include(FetchContent)

# Dear ImGui 1.90.1. On our machines scripts/fetch-imgui.sh unpacks Debian's source
# package and the presets point FETCHCONTENT_SOURCE_DIR_IMGUI at it; elsewhere the
# pinned upstream release is downloaded and checked.
if(NOT FETCHCONTENT_SOURCE_DIR_IMGUI AND EXISTS "${PROJECT_SOURCE_DIR}/.deps/imgui/imgui.h")
  set(FETCHCONTENT_SOURCE_DIR_IMGUI "${PROJECT_SOURCE_DIR}/.deps/imgui")
endif()
FetchContent_Declare(imgui
  URL https://github.com/ocornut/imgui/archive/refs/tags/v1.90.1.tar.gz
  URL_HASH SHA256=21dcc985bb2ae8fe48047c86135dbc438d6980a8f2e08babbda5be820592f282
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
FetchContent_GetProperties(imgui)
if(NOT imgui_POPULATED)
  FetchContent_Populate(imgui)
endif()

# One ImGui library per build, configured by our own imconfig. The native test build
# also compiles ImGui's test-engine hooks so tests can find widgets by label.
set(_imgui_sources
  ${imgui_SOURCE_DIR}/imgui.cpp
  ${imgui_SOURCE_DIR}/imgui_draw.cpp
  ${imgui_SOURCE_DIR}/imgui_tables.cpp
  ${imgui_SOURCE_DIR}/imgui_widgets.cpp
  ${imgui_SOURCE_DIR}/misc/cpp/imgui_stdlib.cpp)
add_library(imgui STATIC ${_imgui_sources})
target_include_directories(imgui SYSTEM PUBLIC
  ${imgui_SOURCE_DIR} ${imgui_SOURCE_DIR}/misc/cpp ${PROJECT_SOURCE_DIR}/src/imconfig)
target_compile_definitions(imgui PUBLIC IMGUI_USER_CONFIG="kestrune_imconfig.h")

if(WIN32)
  add_library(imgui_backends STATIC
    ${imgui_SOURCE_DIR}/backends/imgui_impl_win32.cpp
    ${imgui_SOURCE_DIR}/backends/imgui_impl_opengl3.cpp)
  target_include_directories(imgui_backends SYSTEM PUBLIC ${imgui_SOURCE_DIR}/backends)
  # Neither opengl32.dll nor dwmapi.dll is a KnownDLL, so importing them would let a
  # planted copy beside the installer load before our first line runs. The OpenGL
  # backend loads opengl32 itself, the window code does the same (src/render/gl.cpp),
  # and src/main/dwm_on_demand.cpp stands in for the dwmapi import.
  target_link_libraries(imgui_backends PUBLIC imgui gdi32)
endif()
if(NOT WIN32 OR KESTRUNE_PORTABLE_TESTS)
  # Headless twin for the unit tests: same core, plus the test-engine hooks.
  add_library(imgui_headless STATIC ${_imgui_sources})
  target_include_directories(imgui_headless SYSTEM PUBLIC
    ${imgui_SOURCE_DIR} ${imgui_SOURCE_DIR}/misc/cpp ${PROJECT_SOURCE_DIR}/src/imconfig)
  target_compile_definitions(imgui_headless PUBLIC IMGUI_USER_CONFIG="kestrune_imconfig.h")
  # The test-engine hooks exist only where the tests provide them; the benchmarks
  # measure the library as the product compiles it.
  if(KESTRUNE_BUILD_TESTS)
    target_compile_definitions(imgui_headless PUBLIC IMGUI_ENABLE_TEST_ENGINE)
  endif()
endif()

if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

# stb_image (header only) from Debian's libstb-dev.
find_path(STB_IMAGE_DIR stb_image.h PATH_SUFFIXES stb PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(stb_image INTERFACE)
target_include_directories(stb_image SYSTEM INTERFACE ${STB_IMAGE_DIR})

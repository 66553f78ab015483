#pragma once
// Drawing ImGui's frames on the CPU into a DIB section shown with GDI, which every
// Windows has: for machines whose OpenGL cannot draw the screens, and on request.
#include <windows.h>

#include <expected>
#include <memory>
#include <string>

#include "main/renderer.h"

namespace kestrune {

[[nodiscard]] std::expected<std::unique_ptr<Renderer>, std::string> make_cpu_renderer(HWND hwnd);

} // namespace kestrune

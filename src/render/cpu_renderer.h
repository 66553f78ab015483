#pragma once
// Drawing ImGui's frames on the CPU into a DIB section shown with GDI, which every
// Windows has: for machines whose OpenGL cannot draw the screens, and on request.
#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "render/renderer.h"
#include "render/soft_raster.h"

namespace kestrune {

// `atlas`, when given, is the current font atlas already converted (made beside the
// window); otherwise the renderer converts it.
[[nodiscard]] std::expected<std::unique_ptr<Renderer>, std::string>
make_cpu_renderer(HWND hwnd, std::optional<SoftTexture> atlas = std::nullopt);

} // namespace kestrune

#include "render/choose_renderer.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace kestrune {

namespace {

// The names software rasterizers give themselves in GL_RENDERER, matched without
// regard to case: Mesa's (llvmpipe, softpipe, the old swrast "Software Rasterizer",
// and zink over lavapipe, which names it), Google's SwiftShader, Microsoft's WARP
// behind OpenGL on Direct3D 12 ("D3D12 (Microsoft Basic Render Driver)") and the
// GDI Generic of Windows' own opengl32, Apple's software renderer.
constexpr std::array<std::string_view, 9> kSoftwareRasterizers = {
    "llvmpipe", "softpipe", "lavapipe", "Software Rasterizer", "swrast", "SwiftShader", "Basic Render Driver",
    "GDI Generic", "Apple Software Renderer",
};

} // namespace

std::optional<std::string_view> software_rasterizer(const GlDriver& driver) noexcept
{
    for (const std::string_view name : kSoftwareRasterizers) {
        if (contains_ignoring_ascii_case(driver.renderer, name)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::expected<std::unique_ptr<Renderer>, std::string>> take_over_with_gl(const GlTakeoverSteps& steps)
{
    const auto context = steps.context();
    if (!context) {
        return std::nullopt;
    }
    if (!*context) {
        return std::unexpected(context->error().reason);
    }
    const GlDriver& driver = **context;
    if (!steps.take_software && software_rasterizer(driver)) {
        return std::unexpected("OpenGL " + driver.version + " draws on the processor (" + driver.renderer + ", " +
                               driver.vendor + ")");
    }
    auto gl = steps.make_gl_renderer();
    if (!gl) {
        return std::unexpected(gl.error().reason);
    }
    if (auto moved = steps.move_to_window(); !moved) {
        return std::unexpected(moved.error());
    }
    steps.move_textures(**gl);
    return std::move(*gl);
}

} // namespace kestrune

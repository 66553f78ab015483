/*
 * Runs the steps of the change to OpenGL in order, each only after the one before succeeded, and
 * hands back the first failure's reason.
 */
#include "render/choose_renderer.h"

#include <utility>

namespace kestrune {

std::optional<std::expected<std::unique_ptr<Renderer>, std::string>> take_over_with_gl(const GlTakeoverSteps& steps)
{
    const auto context = steps.context();
    if (!context) {
        return std::nullopt;
    }
    if (!*context) {
        return std::unexpected(context->error().reason);
    }
    auto gl = steps.make_gl_renderer();
    if (!gl) {
        return std::unexpected(gl.error().reason);
    }
    if (auto moved = steps.move_to_window(); !moved) {
        return std::unexpected(moved.error());
    }
    // Comes last, so a step that fails earlier leaves the record's textures untouched.
    steps.move_textures(**gl);
    return std::move(*gl);
}

} // namespace kestrune

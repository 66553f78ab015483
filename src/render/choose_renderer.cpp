#include "render/choose_renderer.h"

#include <utility>

#include "base/try.h"

namespace kestrune {

std::expected<ChosenRenderer, std::string> choose_renderer(const RendererSteps& steps)
{
    std::string without_gl = "/CPU";
    bool window_touched = false;
    bool have_context = false;
    if (!steps.cpu_only) {
        if (auto context = steps.make_gl_context()) {
            have_context = true;
        } else {
            without_gl = context.error().reason;
            window_touched = context.error().window_touched;
        }
    }
    KESTRUNE_TRY(steps.prepare_gui());
    if (have_context) {
        auto gl = steps.make_gl_renderer();
        if (gl) {
            return ChosenRenderer{std::move(*gl), ""};
        }
        without_gl = gl.error().reason;
        window_touched = true;
    }
    if (window_touched) {
        KESTRUNE_TRY(steps.replace_window());
    }
    auto cpu = steps.make_cpu_renderer();
    if (!cpu) {
        return std::unexpected(without_gl + "; " + cpu.error());
    }
    return ChosenRenderer{std::move(*cpu), without_gl};
}

} // namespace kestrune

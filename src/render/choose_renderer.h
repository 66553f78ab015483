#pragma once
// Which renderer paints the installer, and why: OpenGL where the driver really draws
// the screens, the CPU everywhere else and when asked (/CPU). The order of the steps
// and every way back to the CPU are here, in one function; the steps themselves (the
// window, the fonts, the drivers) are the caller's, so the choice is tested without
// any of them.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "render/renderer.h"

namespace kestrune {

struct GlFailure {
    std::string reason;
    // The window took an OpenGL pixel format, which cannot be undone: another
    // renderer needs a new window.
    bool window_touched = false;
};

struct RendererSteps {
    bool cpu_only = false;
    // OpenGL's context on the window: the slow part (the driver loads), made while
    // the fonts bake, so before the GUI.
    std::function<std::expected<void, GlFailure>()> make_gl_context;
    // The fonts taken in and ImGui's context made; every renderer needs them.
    std::function<std::expected<void, std::string>()> prepare_gui;
    // On that context: the shaders link and a test rectangle paints as asked.
    std::function<std::expected<std::unique_ptr<Renderer>, GlFailure>()> make_gl_renderer;
    // A new window with the GUI attached, for a renderer after OpenGL touched the old one.
    std::function<std::expected<void, std::string>()> replace_window;
    std::function<std::expected<std::unique_ptr<Renderer>, std::string>()> make_cpu_renderer;
};

struct ChosenRenderer {
    std::unique_ptr<Renderer> renderer;
    // Why not OpenGL ("/CPU", or what the driver failed at); empty when it is OpenGL.
    std::string without_gl;
};

[[nodiscard]] std::expected<ChosenRenderer, std::string> choose_renderer(const RendererSteps& steps);

} // namespace kestrune

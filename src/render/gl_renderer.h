#pragma once
// Drawing ImGui's frames with OpenGL 2.0 or later: the window's context, and ImGui's
// OpenGL 3 backend with the shading language the context offers and the
// premultiplied blending the installer paints with.
#include <windows.h>

#include <expected>
#include <memory>
#include <string>

#include "render/choose_renderer.h"
#include "render/renderer.h"

namespace kestrune {

// The window's OpenGL context: double-buffered RGBA, no depth, stencil or samples;
// current on this thread for as long as it lives.
class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    // Needs opengl32 loaded (load_gl).
    [[nodiscard]] std::expected<void, std::string> create(HWND hwnd);
    void swap_buffers() const noexcept;
    // The context's GL_VERSION text ("2.1 Mesa 22.3.6"), "?" when it gives none.
    [[nodiscard]] const std::string& version() const noexcept { return version_; }

private:
    std::string version_;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

// The window's context, current on this thread, of version 2.0 or later. The slow
// part of OpenGL's start (the driver loads) and no ImGui yet, so it can be made
// while the fonts are baked.
[[nodiscard]] std::expected<std::unique_ptr<GlContext>, GlFailure> make_gl_context(HWND hwnd);

// OpenGL where it can really draw the screens: on that context, the shaders link and
// a test rectangle paints as asked. Needs ImGui's context, its fonts built.
[[nodiscard]] std::expected<std::unique_ptr<Renderer>, GlFailure> make_gl_renderer(std::unique_ptr<GlContext> context);

// "#version 110" for OpenGL 2.0, "#version 120" for 2.1, "#version 130" from 3.0
// on (the backend's default); nothing below 2.0, where no shader runs. `version` is
// the context's GL_VERSION text ("2.1 Mesa 22.3.6", "4.6.0 NVIDIA 551.23").
[[nodiscard]] const char* shading_language_for(const char* version) noexcept;

} // namespace kestrune

#pragma once
// Drawing ImGui's frames with OpenGL: the window's context, and ImGui's OpenGL 3
// backend with the premultiplied blending the installer paints with.
#include <windows.h>

#include <expected>
#include <string>

#include "imgui.h"
#include "ui/fonts.h"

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

private:
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

// ImGui's OpenGL 3 backend on the current context. Made after the ImGui context and
// gone before it.
class GlRenderer {
public:
    GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;
    ~GlRenderer();

    [[nodiscard]] std::expected<void, std::string> create();

    void new_frame();
    // Clears the window and draws the frame's lists; the context then presents it.
    void render(ImDrawData* draw_data);
    // Fonts and style for a new display scale, the atlas texture made again.
    void rescale(float scale, Theme theme);

private:
    bool live_ = false;
};

} // namespace kestrune

#pragma once
// Drawing ImGui's frames with OpenGL 2.0 or later: the window's context, and ImGui's
// OpenGL 3 backend with the shading language the context offers and the
// premultiplied blending the installer paints with.
#include <windows.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "render/choose_renderer.h"
#include "render/renderer.h"

namespace kestrune {

// A window's OpenGL context: double-buffered RGBA, no depth, stencil or samples;
// current on the thread that made it (or made it current) for as long as it lives.
class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    // Not current any more, then deleted; a helper window it was made on goes too.
    ~GlContext();

    // Needs opengl32 loaded (load_gl).
    [[nodiscard]] std::expected<void, std::string> create(HWND hwnd);
    // `helper` (made on this thread, never shown) is destroyed with the context or
    // when the context moves to another window.
    void own_helper(HWND helper) noexcept { helper_ = helper; }
    // Current on no thread, so that another may make it current.
    void release() const noexcept;
    [[nodiscard]] bool make_current() const noexcept;
    // `window` takes the pixel format of the window the context was made on, and the
    // context is current on it from now on; the system's text when it cannot, the
    // context then still current on its first window.
    [[nodiscard]] std::expected<void, std::string> move_to(HWND window);
    void swap_buffers() const noexcept;
    // The context's GL_VERSION text ("2.1 Mesa 22.3.6"), "?" when it gives none.
    [[nodiscard]] const std::string& version() const noexcept { return driver_.version; }
    // What the driver says it is (its vendor, renderer and version), "?" for any it gives none of.
    [[nodiscard]] const GlDriver& driver() const noexcept { return driver_; }

private:
    void leave_window() noexcept;

    GlDriver driver_;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
    HWND helper_ = nullptr;
};

// The window's context, current on this thread, of version 2.0 or later. The slow
// part of OpenGL's start (the driver loads) and no ImGui yet, so it can be made
// while the fonts are baked.
[[nodiscard]] std::expected<std::unique_ptr<GlContext>, GlFailure> make_gl_context(HWND hwnd);

// OpenGL made ready without touching the installer's window, while the CPU paints
// its first frames: the driver loads and the context is made (the slow part, 190 ms
// under Wine) on a thread of its own, against a helper window that is never shown.
// A driver that cannot draw the screens then fails there, and the installer's window
// keeps the pixel format it had, so the CPU renderer goes on painting into it.
class GlPreparation {
public:
    // The helper window is made on this thread, which runs the messages of its windows.
    GlPreparation();
    GlPreparation(const GlPreparation&) = delete;
    GlPreparation& operator=(const GlPreparation&) = delete;
    ~GlPreparation();

    // The thread has ended: take() would not wait.
    [[nodiscard]] bool ready() const noexcept { return done_.load(std::memory_order_acquire); }
    // Waits; the context (2.0 or later), current on this thread, or why there is none.
    [[nodiscard]] std::expected<std::unique_ptr<GlContext>, GlFailure> take();

private:
    // The thread joined; the helper window given to the context, or destroyed.
    bool finish();

    HWND helper_ = nullptr;
    std::expected<std::unique_ptr<GlContext>, GlFailure> result_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// OpenGL where it can really draw the screens: on that context, the shaders link and
// a test rectangle paints as asked. Needs ImGui's context, its fonts built.
[[nodiscard]] std::expected<std::unique_ptr<Renderer>, GlFailure> make_gl_renderer(std::unique_ptr<GlContext> context);

// "#version 110" for OpenGL 2.0, "#version 120" for 2.1, "#version 130" from 3.0
// on (the backend's default); nothing below 2.0, where no shader runs. `version` is
// the context's GL_VERSION text ("2.1 Mesa 22.3.6", "4.6.0 NVIDIA 551.23").
[[nodiscard]] const char* shading_language_for(const char* version) noexcept;

} // namespace kestrune

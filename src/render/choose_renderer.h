#pragma once
// Which renderer paints the installer, and why: the CPU paints the first frames
// (it is ready as soon as the fonts are), and OpenGL takes over between two frames
// once its context, shaders and test rectangle are ready off the screen, where the
// driver really draws; the CPU paints on everywhere else and when asked (/CPU). The
// order of the steps and every way back to the CPU are here, and so is the rule that
// a driver drawing on the processor (Mesa's llvmpipe in a virtual machine, OpenGL
// mapped onto Direct3D's software device) leaves the drawing to our own CPU renderer,
// which paints the same screens for a small part of what such a driver spends
// redrawing every frame whole. The steps themselves
// (the windows, the drivers, the record's textures) are the caller's, so the choice
// is tested without any of them.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/renderer.h"

namespace kestrune {

struct GlFailure {
    std::string reason;
};

// What a context's driver says it is: GL_VENDOR, GL_RENDERER and GL_VERSION, as given.
struct GlDriver {
    std::string vendor;
    std::string renderer;
    std::string version;
};

// The rasterizer's own word when the driver draws on the processor (it matches
// "llvmpipe" in "llvmpipe (LLVM 15.0.6, 256 bits)", or "Basic Render Driver" in
// "D3D12 (Microsoft Basic Render Driver)"); nothing for a driver of a graphics card.
[[nodiscard]] std::optional<std::string_view> software_rasterizer(const GlDriver& driver) noexcept;

struct GlTakeoverSteps {
    // The context, made current on this thread, once its preparation has ended, and
    // what its driver says it is; nothing while it has not.
    std::function<std::optional<std::expected<GlDriver, GlFailure>>()> context;
    // On that context, still on the helper window: the shaders link and a test
    // rectangle paints as asked.
    std::function<std::expected<std::unique_ptr<Renderer>, GlFailure>()> make_gl_renderer;
    // The installer's window takes the helper window's pixel format, and the context
    // draws into it from now on. Only after the test: a window with an OpenGL pixel
    // format cannot have it taken back.
    std::function<std::expected<void, std::string>()> move_to_window;
    // The textures the record holds (the CPU renderer's), made again as `gl`'s.
    std::function<void(Renderer& gl)> move_textures;
    // OpenGL is tried even on a driver that draws on the processor (the tests' way to
    // keep that path drawn on machines without a graphics card).
    bool take_software = false;
};

// Between two frames: nothing while OpenGL is not ready (ask again at the next);
// OpenGL's renderer, drawing into the window and holding the record's textures; or
// why OpenGL does not paint, the CPU renderer then painting on.
[[nodiscard]] std::optional<std::expected<std::unique_ptr<Renderer>, std::string>>
take_over_with_gl(const GlTakeoverSteps& steps);

} // namespace kestrune

#pragma once
// What the screens read while they are drawn and what lives exactly as long as the
// ImGui context drawing them: the display scale, the system's accessibility
// settings, the characters found in the system's fonts, and the renderer's switch
// to premultiplied blending. It hangs off
// that context (io.UserData), as ImGui's own backends keep their data on it: made,
// replaced and dropped with the context by whoever owns the context, never before
// or after it, and never shared between two contexts.
#include "imgui.h"
#include "ui/disc_shapes.h"
#include "ui/glyph_fallback.h"

namespace kestrune {

// The system's settings that change how the screens look for accessibility.
struct AccessSettings {
    // Keyboard cues: focus rings always, not only once the keyboard has been used.
    bool cues_always = false;
    // High contrast: the backdrop becomes opaque black and every widget gets a white edge.
    bool high_contrast = false;
};

// A draw-list callback the renderer wants at the start of the background, with the
// data it is called with (the renderer's own); none for a renderer that blends
// premultiplied anyway.
struct BlendSwitch {
    ImDrawCallback callback = nullptr;
    void* data = nullptr;
};

struct GuiState {
    // Points to pixels: 1 at 96 DPI, 1.5 at 144 DPI.
    float scale = 1.0f;
    AccessSettings access;
    GlyphFallback glyphs;
    BlendSwitch premultiplied_blend;
    DiscShapes discs;
};

// Makes `state` the current ImGui context's; the owner keeps it alive while the
// context exists.
void attach_gui_state(GuiState& state) noexcept;

// The current context's state; null when its owner attached none (a context that
// only bakes or measures).
[[nodiscard]] GuiState* current_gui_state() noexcept;

} // namespace kestrune

#pragma once
// The installer's embedded proportional font, rasterised once per size it is drawn at.
#include <array>
#include <memory>

#include "imgui.h"

namespace kestrune {

// Every text size of the screens, in points. The credit line's pulsing size is drawn
// from the 32-point face.
inline constexpr std::array<float, 11> kFontSizes{85.0f, 65.0f, 55.0f, 50.0f, 45.0f, 32.0f,
                                                  26.0f, 24.0f, 22.0f, 20.0f, 18.0f};

// The one size that draws the folder symbol (the folder button's face).
inline constexpr float kSymbolSize = 32.0f;

// The system's light or dark setting for apps, which the stock widgets (the folder
// field and its button) follow; dark when the system says nothing.
enum class Theme { dark, light };

// The stock style for a display scale and theme: ImGui's own light or dark colours,
// premultiplied (so they look as their straight values say under premultiplied
// blending), and its sizes scaled. Between frames only.
void apply_style(float scale, Theme theme);

// Everything ImGui draws with, made for a display scale: ui_scale() set to it, the
// style (apply_style), our faces rasterised with the characters the context's glyph
// search found (ui/gui_state.h), and the atlas built and premultiplied.
// Between frames only: the atlas is locked inside one. The renderer then uploads the
// atlas it finds built.
void prepare_gui_resources(float scale, Theme theme = Theme::dark);

struct FontAtlasDelete {
    void operator()(ImFontAtlas* atlas) const noexcept;
};
using FontAtlasPtr = std::unique_ptr<ImFontAtlas, FontAtlasDelete>;

// The atlas prepare_gui_resources builds for `scale` before any outside text was
// drawn (no characters of the system's fonts), on its own. It needs no ImGui
// context, and none may be current anywhere while it is baked (ImGui's allocations
// report to the current context), so start-up bakes it on a thread before the
// context is made, which then takes it (adopt_gui_resources).
[[nodiscard]] FontAtlasPtr bake_font_atlas(float scale);

// What prepare_gui_resources does, with `atlas` (baked for `scale`) as the current
// context's fonts, owned by the context from now on.
void adopt_gui_resources(FontAtlasPtr atlas, float scale, Theme theme);

// The pixel size a face of `size` points is rasterised at: ImGui bakes whole pixels,
// so at 150 % a 45-point face is 67 pixels, not 67.5.
[[nodiscard]] float face_pixels(float size) noexcept;

// The face baked for `size` points: the listed size itself, or the smallest listed
// size above it (the largest for anything bigger), so text is only ever scaled down.
[[nodiscard]] ImFont* font_for(float size);

} // namespace kestrune

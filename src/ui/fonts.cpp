#include "ui/fonts.h"

#include <cmath>

#include "app/embedded.h"
#include "codec/picture.h"
#include "imgui_internal.h"
#include "ui/access.h"
#include "ui/glyph_fallback.h"
#include "ui/gui_state.h"
#include "ui/scale.h"

KESTRUNE_DECLARE_EMBEDDED(text_font)
KESTRUNE_DECLARE_EMBEDDED(symbol_font)

namespace kestrune {

namespace {

// The screens' own texts need Latin-1 and the ellipsis. Sizes that show text from
// outside (the folder field, the Error messages of the system) also get the rest of
// what the face covers for European scripts, so a typed or reported é, ő, ß, Ж or ’
// never becomes a box, and the replacement character.
//
// Each face keeps lookup tables as long as its highest character: a face reaching
// U+FFFD or the folder symbol (U+1F4C1) holds 0.5 or 1 MB of them; eleven such faces
// would add half again to the time the fonts take before the first frame. So only
// the faces that need them reach that far.
constexpr ImWchar kTitleRanges[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x2026, 0x2026, 0};
constexpr ImWchar kOpenTextRanges[] = {0x0020, 0x007E, 0x00A0, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                       0x2010, 0x205E, 0x20AC, 0x20AC, 0xFFFD, 0xFFFD, 0};
constexpr ImWchar kSymbolRanges[] = {0x1F4C1, 0x1F4C1, 0};

bool shows_outside_text(float size) noexcept
{
    return size == 20.0f || size == 24.0f;
}

// Replaces the atlas's fonts with our face at every listed size for `scale`; the
// atlas must then be built (and uploaded) again.
void load_fonts(ImFontAtlas& atlas, float scale, const std::vector<ExtraGlyphs>& extras)
{
    atlas.Clear();
    // OpenGL 2.0 and the CPU take any height: rows the glyphs do not use would only
    // be converted, premultiplied and uploaded for nothing.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    for (const float size : kFontSizes) {
        ImFontConfig text;
        // The bytes live in the executable: the atlas must not free them.
        text.FontDataOwnedByAtlas = false;
        // Whole-pixel glyph positions and no oversampling: each face is rasterised at
        // exactly the pixel size it is drawn at, so it stays sharp.
        text.OversampleH = 1;
        text.OversampleV = 1;
        text.PixelSnapH = true;
        const auto text_bytes = text_font_bytes();
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(text_bytes.data()), static_cast<int>(text_bytes.size()),
                                   size * scale, &text, shows_outside_text(size) ? kOpenTextRanges : kTitleRanges);

        ImFontConfig symbol = text;
        symbol.MergeMode = true;
        if (size == kSymbolSize) {
            const auto symbol_bytes = symbol_font_bytes();
            atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(symbol_bytes.data()),
                                       static_cast<int>(symbol_bytes.size()), size * scale, &symbol, kSymbolRanges);
        }

        // Characters of other scripts found in the system's fonts once an outside
        // text needed them: only those characters, only where outside text shows.
        if (shows_outside_text(size)) {
            for (const ExtraGlyphs& extra : extras) {
                ImFontConfig merged = symbol;
                merged.FontNo = extra.font_no;
                atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(extra.bytes->data()),
                                           static_cast<int>(extra.bytes->size()), size * scale, &merged,
                                           extra.ranges.data());
            }
        }
    }
}

void build_atlas(ImFontAtlas& atlas, float scale, const std::vector<ExtraGlyphs>& extras)
{
    load_fonts(atlas, scale, extras);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The atlas keeps an RGBA copy; the renderer uploads the same pixels. The faces are
    // rasterised as coverage alone, which the toolkit would widen to white at that
    // alpha: premultiplied, that is the coverage in all four channels, written here at
    // once instead of widened and then premultiplied (1.7 million texels at 100 %, on
    // the way to the first frame).
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels != nullptr && atlas.TexPixelsRGBA32 == nullptr) {
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        atlas.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(count * sizeof(unsigned int)));
        for (std::size_t i = 0; i < count; ++i) {
            atlas.TexPixelsRGBA32[i] = pixels[i] * 0x01010101u;
        }
        return;
    }
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    premultiply_alpha({pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4});
}

} // namespace

void apply_style(float scale, Theme theme)
{
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    if (theme == Theme::light) {
        ImGui::StyleColorsLight(&style);
    }
    if (access_settings().high_contrast) {
        // The field and the folder button stand out from the black by a white edge.
        style.FrameBorderSize = 2.0f;
        style.Colors[ImGuiCol_Border] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    style.ScaleAllSizes(scale);
    for (ImVec4& colour : style.Colors) {
        colour.x *= colour.w;
        colour.y *= colour.w;
        colour.z *= colour.w;
    }
}

void FontAtlasDelete::operator()(ImFontAtlas* atlas) const noexcept
{
    IM_DELETE(atlas);
}

FontAtlasPtr bake_font_atlas(float scale)
{
    FontAtlasPtr atlas(IM_NEW(ImFontAtlas)());
    // Before the first frame no outside text has asked for other characters yet.
    build_atlas(*atlas, scale, {});
    return atlas;
}

void adopt_gui_resources(FontAtlasPtr atlas, float scale, Theme theme)
{
    ImGuiContext& context = *ImGui::GetCurrentContext();
    if (context.FontAtlasOwnedByContext) {
        IM_DELETE(context.IO.Fonts);
    }
    context.IO.Fonts = atlas.release();
    context.FontAtlasOwnedByContext = true;
    set_ui_scale(scale);
    apply_style(scale, theme);
}

void prepare_gui_resources(float scale, Theme theme)
{
    set_ui_scale(scale);
    apply_style(scale, theme);
    const GuiState* state = current_gui_state();
    build_atlas(*ImGui::GetIO().Fonts, scale, state != nullptr ? state->glyphs.extras() : std::vector<ExtraGlyphs>{});
}

float face_pixels(float size) noexcept
{
    return std::floor(size * ui_scale());
}

ImFont* font_for(float size)
{
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const float wanted = face_pixels(size);
    ImFont* best = nullptr;
    ImFont* largest = nullptr;
    for (ImFont* font : atlas.Fonts) {
        if (largest == nullptr || font->FontSize > largest->FontSize) {
            largest = font;
        }
        if (font->FontSize >= wanted && (best == nullptr || font->FontSize < best->FontSize)) {
            best = font;
        }
    }
    if (best != nullptr) {
        return best;
    }
    return largest != nullptr ? largest : ImGui::GetFont();
}

} // namespace kestrune

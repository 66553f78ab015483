// The embedded face has a real glyph for every character the screens draw, at the
// size they draw it, at 100 % and 150 %; and each size is drawn from its own face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "headless_gui.h"
#include "imgui_internal.h"
#include "codec/picture.h"
#include "ui/fonts.h"
#include "ui/gui_state.h"
#include "ui/scale.h"

namespace kestrune {
namespace {

using testing::HeadlessGui;

struct SizedText {
    float size;
    const char* text;
};

// The screens' texts at their sizes, and text from outside at the sizes that show it:
// the folder field (20) and the Error messages (24).
constexpr SizedText kTexts[] = {
    {85.0f, "KESTRUNE-STUDIO"},
    {26.0f, "Beta 1.0.10 - Instalador Oficial"},
    {32.0f, "By Vannot"},
    {22.0f, "COMENZAR"},
    {18.0f, "DESINSTALAR"},
    {45.0f, "CONFIGURACIÓN"},
    {22.0f, "Directorio de Instalación:"},
    {32.0f, "\xF0\x9F\x93\x81"},
    {20.0f, "ATRÁS INSTALAR"},
    {50.0f, "INSTALANDO\xE2\x80\xA6"},
    {55.0f, "¡INSTALACIÓN COMPLETADA!"},
    {18.0f, "ESCRITORIO SALIR"},
    {22.0f, "ABRIR APP VOLVER"},
    {45.0f, "¿ELIMINAR APLICACIÓN?"},
    {20.0f, "SÍ, ELIMINAR CANCELAR"},
    {65.0f, "SISTEMA LIMPIO"},
    {24.0f, "SALIR"},
    {20.0f, "C:\\Users\\Zoë\\AppData\\Local\\Ñandú ¿¡ äöüß çñ łőű Ελληνικά Кириллица ’“”–—€\xE2\x80\xA6"},
    {24.0f, "Failed to create directory: El sistema no puede encontrar la ruta especificada. (os error 3)"},
    {24.0f, "Acceso denegado. Ünïcödé ‘quoted’ «guillemets» ¿Sí? ¡No!"},
};

std::u32string decode(const char* utf8)
{
    std::u32string out;
    const char* p = utf8;
    while (*p != '\0') {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, nullptr);
        out.push_back(c);
        p += n;
    }
    return out;
}

class Fonts : public ::testing::TestWithParam<float> {};

TEST_P(Fonts, EveryCharacterDrawnHasItsOwnGlyphAtItsSize)
{
    HeadlessGui gui(ImVec2(1920.0f, 1080.0f), GetParam());
    for (const SizedText& t : kTexts) {
        ImFont* face = font_for(t.size);
        ASSERT_NE(face, nullptr);
        for (const char32_t c : decode(t.text)) {
            if (c == U' ') {
                continue;
            }
            EXPECT_NE(face->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "U+" << std::hex << static_cast<unsigned>(c) << " missing at size " << t.size << " in \"" << t.text
                << "\"";
        }
    }
}

TEST_P(Fonts, EachListedSizeIsItsOwnFaceAtWholePixels)
{
    const float scale = GetParam();
    HeadlessGui gui(ImVec2(1920.0f, 1080.0f), scale);
    for (const float size : kFontSizes) {
        const ImFont* face = font_for(size);
        EXPECT_EQ(face->FontSize, std::floor(size * scale)) << size << " points at scale " << scale;
        // Glyphs are snapped to whole pixels and not oversampled: 1:1 with the atlas.
        EXPECT_TRUE(face->ConfigData->PixelSnapH);
        EXPECT_EQ(face->ConfigData->OversampleH, 1);
    }
    // Sizes between listed ones use the next larger face, never a smaller one scaled up.
    EXPECT_EQ(font_for(23.0f)->FontSize, std::floor(24.0f * scale));
    EXPECT_EQ(font_for(3.2f)->FontSize, std::floor(18.0f * scale));
    EXPECT_EQ(font_for(200.0f)->FontSize, std::floor(85.0f * scale));
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    std::printf("atlas at scale %.1f: %d x %d\n", static_cast<double>(scale), width, height);
}

INSTANTIATE_TEST_SUITE_P(Scales, Fonts, ::testing::Values(1.0f, 1.5f));

// What a context draws text with: its faces' sizes and its atlas's pixels.
struct AtlasContents {
    std::vector<float> sizes;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

AtlasContents contents_of_current_atlas()
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    AtlasContents contents;
    for (const ImFont* font : atlas.Fonts) {
        contents.sizes.push_back(font->FontSize);
    }
    unsigned char* pixels = nullptr;
    atlas.GetTexDataAsRGBA32(&pixels, &contents.width, &contents.height);
    contents.pixels.assign(pixels, pixels + static_cast<std::size_t>(contents.width) * contents.height * 4);
    return contents;
}

// Start-up bakes the atlas on a thread while no context exists, and the context made
// afterwards adopts it: what it then draws with must be what it would have baked.
TEST(Fonts, AtlasBakedOnAThreadBeforeTheContextIsTheOneTheContextBakes)
{
    for (const float scale : {1.0f, 1.25f}) {
        ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
        FontAtlasPtr baked;
        std::thread([&] { baked = bake_font_atlas(scale); }).join();
        ASSERT_NE(baked, nullptr);

        ImGuiContext* adopting = ImGui::CreateContext();
        GuiState state;
        attach_gui_state(state);
        adopt_gui_resources(std::move(baked), scale, Theme::light);
        EXPECT_EQ(ui_scale(), scale);
        EXPECT_EQ(ImGui::GetStyle().FramePadding.x, ImGuiStyle().FramePadding.x * scale);
        const AtlasContents adopted = contents_of_current_atlas();
        ImGui::DestroyContext(adopting); // frees the adopted atlas (the sanitizer sees a leak or a double free)

        ImGuiContext* baking = ImGui::CreateContext();
        prepare_gui_resources(scale, Theme::light);
        const AtlasContents own = contents_of_current_atlas();
        ImGui::DestroyContext(baking);

        EXPECT_EQ(adopted.sizes, own.sizes) << scale;
        ASSERT_EQ(adopted.width, own.width);
        ASSERT_EQ(adopted.height, own.height);
        // Premultiplied as the renderers expect, byte for byte.
        EXPECT_TRUE(adopted.pixels == own.pixels) << scale;
    }
}

// The atlas's colour pixels are the toolkit's own (white at each texel's coverage)
// premultiplied, whichever way they were made; a wrong channel, order or rounding
// shows as a fringe around every glyph.
TEST(Fonts, AtlasColoursAreWhiteAtTheCoveragePremultiplied)
{
    ImGuiContext* context = ImGui::CreateContext();
    prepare_gui_resources(1.0f, Theme::dark);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    unsigned char* rgba = nullptr;
    int rgba_width = 0;
    int rgba_height = 0;
    atlas.GetTexDataAsRGBA32(&rgba, &rgba_width, &rgba_height);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba_width, width);
    ASSERT_EQ(rgba_height, height);
    std::size_t wrong = 0;
    std::size_t partly_covered = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        const unsigned a = alpha[i];
        const unsigned char white = premultiply(255, a);
        partly_covered += a != 0 && a != 255;
        wrong += rgba[4 * i] != white || rgba[4 * i + 1] != white || rgba[4 * i + 2] != white || rgba[4 * i + 3] != a;
    }
    ImGui::DestroyContext(context);
    EXPECT_EQ(wrong, 0u);
    // The comparison meets the rounding: glyph edges are partly covered.
    EXPECT_GT(partly_covered, 1000u);
}

// The stock widgets (the folder field and its button) take ImGui's light or dark
// colours as the system's app setting says, premultiplied; sizes follow the scale.
TEST(Style, FollowsTheSystemsThemePremultiplied)
{
    HeadlessGui gui;
    struct Case {
        Theme theme;
        void (*colours)(ImGuiStyle*);
    };
    for (const Case c : {Case{Theme::light, &ImGui::StyleColorsLight}, Case{Theme::dark, &ImGui::StyleColorsDark}}) {
        ImGuiStyle reference;
        c.colours(&reference);
        apply_style(1.5f, c.theme);
        const ImGuiStyle& style = ImGui::GetStyle();
        for (const ImGuiCol col : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Text, ImGuiCol_TextSelectedBg}) {
            const ImVec4 want = reference.Colors[col];
            const ImVec4 got = style.Colors[col];
            EXPECT_FLOAT_EQ(got.x, want.x * want.w) << ImGui::GetStyleColorName(col);
            EXPECT_FLOAT_EQ(got.y, want.y * want.w) << ImGui::GetStyleColorName(col);
            EXPECT_FLOAT_EQ(got.z, want.z * want.w) << ImGui::GetStyleColorName(col);
            EXPECT_FLOAT_EQ(got.w, want.w) << ImGui::GetStyleColorName(col);
        }
        EXPECT_FLOAT_EQ(style.FramePadding.x, std::trunc(ImGuiStyle().FramePadding.x * 1.5f));
    }
    // The field is white on light and dark blue on dark: the two really differ.
    apply_style(1.0f, Theme::light);
    const ImVec4 light = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    apply_style(1.0f, Theme::dark);
    const ImVec4 dark = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
    EXPECT_GT(light.x + light.y + light.z, 2.9f);
    EXPECT_LT(dark.x + dark.y + dark.z, 1.0f);
}

} // namespace
} // namespace kestrune

// Characters of other scripts in the folder field and the Error text, found in the
// system's fonts (here Debian's CJK and Arabic faces, as Windows ships its own) and
// added to the faces that show outside text, and only there.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_operations.h"
#include "headless_gui.h"
#include "test_files.h"
#include "ui/fonts.h"
#include "ui/glyph_fallback.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

const std::string kSymbola = testing::test_file("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf");
const std::string kWenQuanYi = testing::test_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
const std::string kAmiri = testing::test_file("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf");

std::optional<std::vector<unsigned char>> read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool has_glyph(float size, char32_t c)
{
    return font_for(size)->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

TEST(GlyphFallback, OutsideTextsTakeTheirCharactersFromTheSystemsFonts)
{
    for (const std::string& font : {kSymbola, kWenQuanYi, kAmiri}) {
        ASSERT_TRUE(read_whole(font).has_value()) << font << " missing: run scripts/install-deps.sh";
    }
    FakeOperations ops;
    HeadlessGui gui;
    std::vector<std::string> reads;
    gui.state().glyphs = GlyphFallback({[] { return std::vector<std::string>{kSymbola, kWenQuanYi, kAmiri}; },
                                        [&reads](const std::string& path) {
                                            reads.push_back(path);
                                            return read_whole(path);
                                        }});
    GlyphFallback& glyphs = gui.state().glyphs;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");

    // A system message in Japanese on the Error screen.
    app.screen = Error{"\u30A2\u30AF\u30BB\u30B9\u304C\u62D2\u5426\u3055\u308C\u307E\u3057\u305F\u3002 (os error 5)"};
    gui.frame(app, ops);
    for (const char32_t c : {U'\u30A2', U'\u62D2', U'\u3002'}) {
        EXPECT_FALSE(has_glyph(24.0f, c)) << "baked before it was needed";
    }
    ASSERT_TRUE(glyphs.wanted());
    ASSERT_TRUE(glyphs.find());
    prepare_gui_resources(1.0f); // between frames, as the window does
    gui.frame(app, ops);
    for (const char32_t c : {U'\u30A2', U'\u30AF', U'\u62D2', U'\u5426', U'\u3002'}) {
        EXPECT_TRUE(has_glyph(24.0f, c)) << "U+" << std::hex << static_cast<unsigned>(c) << " at 24";
        EXPECT_TRUE(has_glyph(20.0f, c)) << "U+" << std::hex << static_cast<unsigned>(c) << " at 20";
        EXPECT_FALSE(has_glyph(85.0f, c)) << "only faces that show outside text take other scripts";
    }
    EXPECT_FALSE(glyphs.wanted()) << "nothing left to look for";
    EXPECT_EQ(reads, (std::vector<std::string>{kSymbola, kWenQuanYi})) << "the search stops once all are found";

    // A Chinese and Arabic folder typed into the field.
    app.screen = Configure{};
    app.install_dir = "C:\\\u4E2D\u6587\\\u0645\u0631\u062D\u0628\u0627";
    gui.frame(app, ops);
    ASSERT_TRUE(glyphs.wanted());
    ASSERT_TRUE(glyphs.find());
    prepare_gui_resources(1.5f); // a new scale keeps what was found
    gui.frame(app, ops);
    for (const char32_t c : {U'\u4E2D', U'\u6587', U'\u0645', U'\u0631', U'\u062D', U'\u0628', U'\u0627', U'\u62D2'}) {
        EXPECT_TRUE(has_glyph(20.0f, c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_FALSE(glyphs.wanted());

    // A character no font has is looked for once, then shown as the replacement.
    app.install_dir = "C:\\\U0010FFFD";
    gui.frame(app, ops);
    ASSERT_TRUE(glyphs.wanted());
    EXPECT_FALSE(glyphs.find());
    gui.frame(app, ops);
    EXPECT_FALSE(glyphs.wanted()) << "searched again on every frame";
}

} // namespace
} // namespace kestrune

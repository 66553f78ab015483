// Breaking a text into lines of a given width, with a measure of one unit per
// character so every break can be checked by eye.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/text_wrap.h"

namespace kestrune {
namespace {

// One unit per character (not per byte), as a proportional face measures roughly.
float characters(std::string_view text)
{
    float n = 0.0f;
    for (const char c : text) {
        // A UTF-8 continuation byte has the form 10xxxxxx and adds nothing, so a character counts
        // once, at its first byte. "ñ" is 0xC3 0xB1: the first byte adds 1, the second masks to
        // 0x80 and adds 0.
        n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0.0f : 1.0f;
    }
    return n;
}

TEST(Wrap, BreaksAtSpacesKeepsLineBreaksAndSplitsOnlyWhatCannotFit)
{
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* text;
        float width;
        Lines lines;
    };
    // At width 12, "No se pudo" takes 10 and " crear" would make it 16, so the break falls there
    // and its space is dropped. At width 6, the long path is cut after 6 characters twice, then
    // "larga" takes 5 and " x" would make 7.
    const Case cases[] = {
        {"fits", "No se pudo crear", 20.0f, {"No se pudo crear"}},
        {"exactly fits", "abcde fghij", 11.0f, {"abcde fghij"}},
        {"breaks at the last space that fits", "No se pudo crear la carpeta", 12.0f, {"No se pudo", "crear la", "carpeta"}},
        {"own line breaks stay, blank lines too", "uno dos\n\ntres", 20.0f, {"uno dos", "", "tres"}},
        {"a line break wraps on its own", "aaa bbb\nccc ddd", 3.0f, {"aaa", "bbb", "ccc", "ddd"}},
        {"a word longer than a line is cut", "C:\\una\\ruta\\larga x", 6.0f, {"C:\\una", "\\ruta\\", "larga", "x"}},
        {"never inside a character", "ñññññ ü", 2.0f, {"ññ", "ññ", "ñ", "ü"}},
        {"at least one character a line", "abc", 0.5f, {"a", "b", "c"}},
        {"empty", "", 10.0f, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_lines(c.text, c.width, characters), c.lines) << c.name;
    }
}

TEST(Wrap, NoLineIsWiderThanAskedAndNoWordIsLost)
{
    // Joining the lines with one space gives the message back only because it has single spaces,
    // no line breaks and no word longer than the narrowest width: "%LOCALAPPDATA%" takes 14 of 15.
    // A longer word would be cut and come back with a space inside.
    const std::string message =
        "No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador como "
        "administrador, o elija otra ruta (recomendado: la carpeta bajo %LOCALAPPDATA% que viene por defecto).";
    for (const float width : {15.0f, 30.0f, 60.0f, 200.0f}) {
        std::string joined;
        for (const std::string& line : wrap_lines(message, width, characters)) {
            EXPECT_LE(characters(line), width) << line;
            joined += joined.empty() ? line : " " + line;
        }
        EXPECT_EQ(joined, message) << "at width " << width;
    }
}

} // namespace
} // namespace kestrune

// UTF-8 <-> UTF-16 at the Windows boundary, against the real Windows conversions.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace kestrune::platform {
namespace {

TEST(Text, RoundTripsSpanishApostrophesAndCharactersBeyondTheBmp)
{
    const std::string cases[] = {
        "",
        "C:\\Quorvel\\kestrune_studio",
        "C:\\Users\\O'Neil\\M\xC3\xBAsica",          // Música
        "D:\\Apps\\\xE2\x80\x99quoted\xE2\x80\x99", // U+2019
        "E:\\\xF0\x9F\x93\x81 carpeta",             // U+1F4C1
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(to_utf8(to_utf16(text)), text);
    }
    EXPECT_EQ(to_utf16("\xF0\x9F\x93\x81"), std::wstring(L"\xD83D\xDCC1"));
}

TEST(Text, UnpairedSurrogatesAndBrokenUtf8BecomeReplacementCharacters)
{
    EXPECT_EQ(to_utf8(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
    EXPECT_EQ(to_utf16("a\xFFz"), std::wstring(L"a\xFFFDz"));
}

} // namespace
} // namespace kestrune::platform

// Trimming folder texts and joining paths.
#include <gtest/gtest.h>

#include "ops/paths.h"
#include "ops/version_order.h"

namespace kestrune {
namespace {

TEST(Trim, RemovesEveryUnicodeWhiteSpaceAtBothEnds)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\n\v\f\r C:\\Apps \r\n", "C:\\Apps"},
        {"\xC2\xA0" "C:\\Apps" "\xC2\xA0", "C:\\Apps"},                  // U+00A0 no-break space
        {"\xC2\x85" "D:\\x" "\xE3\x80\x80", "D:\\x"},                    // U+0085, U+3000
        {"\xE2\x80\x80\xE2\x80\x8A" "E:\\y" "\xE2\x80\xA8\xE2\x80\xA9", "E:\\y"}, // U+2000, U+200A, U+2028, U+2029
        {"\xE1\x9A\x80" "F:\\z" "\xE2\x80\xAF\xE2\x81\x9F", "F:\\z"},    // U+1680, U+202F, U+205F
        {"  C:\\Mis Apps\\Música  ", "C:\\Mis Apps\\Música"},          // inner spaces stay
        {"\xE2\x80\x8B" "C:\\a" "\xE2\x80\x8B", "\xE2\x80\x8B" "C:\\a" "\xE2\x80\x8B"}, // U+200B is not White_Space
        {"\xEF\xBB\xBF" "C:\\a", "\xEF\xBB\xBF" "C:\\a"},                // nor is the byte-order mark
        {" C:\\\xF0\x9F\x93\x81 ", "C:\\\xF0\x9F\x93\x81"},               // a four-byte character at the end
        {" \xFF ", "\xFF"},                                               // invalid bytes are not white space
        {" \xA0 ", "\xA0"},                                               // a stray continuation byte neither
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << "text: [" << c.text << "]";
    }
}

TEST(JoinPath, InsertsOneBackslashUnlessTheFolderEndsInASeparatorOrIsABareDrive)
{
    struct Case {
        const char* folder;
        const char* joined;
    };
    const Case cases[] = {
        {"C:\\Apps", "C:\\Apps\\kestrune.exe"},
        {"C:\\Apps\\", "C:\\Apps\\kestrune.exe"},
        {"C:/Apps/", "C:/Apps/kestrune.exe"},
        {"C:", "C:kestrune.exe"},
        {"d:", "d:kestrune.exe"},
        {"", "kestrune.exe"},
        {"C:\\", "C:\\kestrune.exe"},
        {"1:", "1:\\kestrune.exe"},
        {"\\\\server\\share", "\\\\server\\share\\kestrune.exe"},
        {"relativo", "relativo\\kestrune.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(join_path(c.folder, "kestrune.exe"), c.joined) << "folder: " << c.folder;
    }
}

} // namespace
} // namespace kestrune

namespace kestrune {
namespace {

TEST(VersionOrder, PartByPartAsNumbersAndAnythingElseIsOlder)
{
    const struct {
        const char* installed;
        const char* ours;
        std::strong_ordering expected;
    } cases[] = {
        {"1.0.10", "1.0.10", std::strong_ordering::equal},
        {"1.0.9", "1.0.10", std::strong_ordering::less},     // as numbers, not as text
        {"1.0.11", "1.0.10", std::strong_ordering::greater},
        {"2.0", "1.9.99", std::strong_ordering::greater},
        {"1.0", "1.0.0", std::strong_ordering::equal},       // missing parts are zero
        {"1.0.0.1", "1.0", std::strong_ordering::greater},
        {"01.0.10", "1.0.10", std::strong_ordering::equal},   // leading zeros are the same number
        {"", "1.0.10", std::strong_ordering::less},          // unreadable entries count as older
        {"1.0.x", "1.0.10", std::strong_ordering::less},
        {"1..0", "1.0.10", std::strong_ordering::less},
        {"1.0.10 ", "1.0.10", std::strong_ordering::less},
        {"-1.0", "1.0.10", std::strong_ordering::less},
        {"9999999999.0", "1.0.10", std::strong_ordering::less}, // a part too long for a number
        {"999999999.0", "1.0.10", std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.installed, c.ours), c.expected) << c.installed << " against " << c.ours;
    }
}

} // namespace
} // namespace kestrune

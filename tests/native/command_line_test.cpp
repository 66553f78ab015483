// The shortcut script and Windows command-line quoting, read back with a parser that
// follows CommandLineToArgvW's rules.
#include <gtest/gtest.h>

#include <random>

#include "ops/command_line.h"

namespace kestrune {
namespace {

// CommandLineToArgvW's reading of the arguments after the program name.
std::vector<std::string> parse_arguments(std::string_view line)
{
    // The program name: up to the closing quote when it starts with one, else to white space.
    std::size_t i = 0;
    // Only the program name is read by this rule: no backslash escapes apply to it, and a quote is
    // only special as its first character.
    if (!line.empty() && line[0] == '"') {
        i = line.find('"', 1);
        // Without a closing quote the name takes the whole line and no arguments follow. Otherwise
        // i lands just past the quote: after "powershell" it is 12, on the blank.
        i = i == std::string_view::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
    }
    std::vector<std::string> args;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes. An argument of two quotes still enters
        // this loop, toggles quoted twice and is stored empty, so an empty argument is not lost.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                // The whole run of backslashes is counted first, because its meaning depends on
                // whether a quote follows it.
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    // Before a quote each pair gives one backslash. An odd one left over makes the
                    // quote literal: three and a quote read as one backslash and a quote. With
                    // four, two backslashes are added and the quote is left for the next turn,
                    // where it opens or closes a quoted stretch.
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

// PowerShell also takes the typographic single quotes as string delimiters, so each must be
// doubled as itself, not replaced by a plain one.
TEST(PowerShellEscape, DoublesEveryKindOfSingleQuoteAndNothingElse)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"C:\\Apps\\kestrune.exe", "C:\\Apps\\kestrune.exe"},
        {"C:\\Users\\O'Neil\\Apps\\kestrune.exe", "C:\\Users\\O''Neil\\Apps\\kestrune.exe"},
        {"\xE2\x80\x98x\xE2\x80\x99", "\xE2\x80\x98\xE2\x80\x98x\xE2\x80\x99\xE2\x80\x99"},
        {"\xE2\x80\x9A\xE2\x80\x9B", "\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B"},
        {"''", "''''"},
        {"a\"b`$c", "a\"b`$c"},                         // only quotes matter inside '...'
        {"\xE2\x80\x9C\xE2\x80\x9D", "\xE2\x80\x9C\xE2\x80\x9D"}, // double typographic quotes stay
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_powershell_single_quoted(c.text), c.escaped) << c.text;
    }
}

TEST(ShortcutScript, IsHeadEscapedPathAndTail)
{
    // The two paths are quoted differently on purpose. The Desktop folder sits in double quotes,
    // so PowerShell evaluates $(...) when the script runs. The target sits in single quotes, where
    // nothing is expanded and only the quote in O'Neil needs doubling.
    EXPECT_EQ(shortcut_script("C:\\O'Neil\\kestrune.exe"),
              "$s=(New-Object -ComObject WScript.Shell).CreateShortcut(\"$([Environment]::GetFolderPath('Desktop'))"
              "\\kestrune.lnk\"); $s.TargetPath='C:\\O''Neil\\kestrune.exe'; $s.Save()");
}

// Among these cases, outer quotes appear only for an empty argument or one with a space or tab. A
// quote alone is just escaped: one backslash before it becomes 2 x 1 + 1 = 3, with no quotes
// around the argument.
TEST(QuoteArgument, FollowsTheWindowsRules)
{
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const Case cases[] = {
        {"-NoProfile", "-NoProfile"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"C:\\dir\\", "C:\\dir\\"},               // no quotes, so backslashes stand
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},   // doubled before the closing quote
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\\"quote", "back\\\\\\\"quote"},   // backslash before a quote: 2n+1
        {"a\\\\b", "a\\\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_argument(c.argument), c.quoted) << c.argument;
    }
}

TEST(CommandLine, EveryArgumentRoundTripsThroughTheWindowsParser)
{
    // The last list gathers the hard cases: an empty argument, a lone blank, backslashes at the
    // end, and backslashes before a quote.
    const std::vector<std::vector<std::string>> lists = {
        {"-NoProfile", "-Command", shortcut_script("C:\\Program Files\\O'Neil \xE2\x80\x99s\\kestrune.exe")},
        {"-NoProfile", "-Command", shortcut_script("C:\\trailing\\")},
        {"", " ", "\\", "\\\\", "\"", "\\\"", "a\\\\\"b c\\"},
    };
    for (const auto& args : lists) {
        const std::string line = command_line("powershell", args);
        // The program name is expected in quotes even when it has no blanks, unlike an ordinary
        // argument.
        EXPECT_TRUE(line.starts_with("\"powershell\" ")) << line;
        EXPECT_EQ(parse_arguments(line), args) << line;
    }
    // And random texts made of the characters that matter.
    std::mt19937 rng(7);
    const std::string alphabet = "ab \t\\\"'";
    for (int n = 0; n < 2000; ++n) {
        // One to three arguments of zero to seven characters each, so empty arguments turn up too.
        // The fixed seed and plain remainders give the same lists on every run, so a failure can
        // be repeated.
        std::vector<std::string> args(1 + rng() % 3);
        for (auto& a : args) {
            for (unsigned k = rng() % 8; k > 0; --k) {
                a += alphabet[rng() % alphabet.size()];
            }
        }
        const std::string line = command_line("C:\\x\\prog.exe", args);
        // ASSERT stops at the first list that does not come back, instead of reporting up to 2000
        // failures.
        ASSERT_EQ(parse_arguments(line), args) << line;
    }
}

// The last two parts of the path decide, compared without regard to case. Either slash separates
// them and one trailing backslash is ignored. Each part must match whole, so XQuorvel fails, and
// so does a folder below the product's.
TEST(ProductFolder, OnlyQuorvelKestruneStudioCountsInAnyCase)
{
    struct Case {
        const char* folder;
        bool product;
    };
    const Case cases[] = {
        {"C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio", true},
        {"C:\\Users\\Demo\\AppData\\Local\\QUORVEL\\Kestrune_Studio\\", true},
        {"D:/Quorvel/kestrune_studio", true},
        {"C:\\Quorvel\\kestrune_studio", true},
        {"C:Quorvel\\kestrune_studio", true},
        {"C:\\Apps", false},
        {"C:\\Music\\kestrune_studio", false},
        {"C:\\Quorvel", false},
        {"kestrune_studio", false},
        {"C:\\XQuorvel\\kestrune_studio", false},
        {"C:\\Quorvel\\kestrune_studio\\sub", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_product_folder(c.folder), c.product) << c.folder;
    }
}

} // namespace
} // namespace kestrune

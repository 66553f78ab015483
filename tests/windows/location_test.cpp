// Where the install is proposed, from the registry and the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include "ops/location.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Plants an InstallDir value and a LOCALAPPDATA variable, then checks what is read back and what
// is proposed. read_recorded_install_dir gives the stored text or nothing, and a recorded text
// takes precedence over the environment in the proposal. Both inputs outlive a single test, so
// SetUp puts them in a known state.
const std::string kRecord = "Software\\Quorvel\\kestrune_studio";

class Location : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg_delete_tree("Software\\Quorvel");
        SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Demo\\AppData\\Local");
    }
    void TearDown() override { reg_delete_tree("Software\\Quorvel"); }
};

TEST_F(Location, ProposalFollowsTheRecordThenLocalAppDataThenTheFallback)
{
    struct Case {
        const char* name;
        const wchar_t* local_app_data; // nullptr: not set
        std::optional<std::wstring> recorded;
        DWORD type;
        std::string proposed;
    };
    // A recorded value wins even when it is empty, and only a missing one leads on to
    // LOCALAPPDATA. The lone surrogate D800 cannot be turned into UTF-8, so that variable counts
    // as not set. The long record has 1500 characters, well past MAX_PATH, and must come back
    // whole.
    const Case cases[] = {
        {"no record", L"C:\\Users\\Demo\\AppData\\Local", std::nullopt, REG_SZ,
         "C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio"},
        {"trailing backslash", L"C:\\Users\\Demo\\AppData\\Local\\", std::nullopt, REG_SZ,
         "C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio"},
        {"no LOCALAPPDATA", nullptr, std::nullopt, REG_SZ, "C:\\Quorvel\\kestrune_studio"},
        {"LOCALAPPDATA not valid Unicode", L"C:\\bad\xD800", std::nullopt, REG_SZ, "C:\\Quorvel\\kestrune_studio"},
        {"record wins", L"C:\\Users\\Demo\\AppData\\Local", L"D:\\Apps\\Music", REG_SZ, "D:\\Apps\\Music"},
        {"record taken as stored", nullptr, L" D:\\Apps \t", REG_SZ, " D:\\Apps \t"},
        {"empty record", nullptr, L"", REG_SZ, ""},
        {"expand string not expanded", nullptr, L"%LOCALAPPDATA%\\x", REG_EXPAND_SZ, "%LOCALAPPDATA%\\x"},
        {"long record", nullptr, std::wstring(1500, L'a'), REG_SZ, std::string(1500, 'a')},
    };
    for (const Case& c : cases) {
        reg_delete_tree("Software\\Quorvel");
        // A null value removes the variable from this process's environment.
        SetEnvironmentVariableW(L"LOCALAPPDATA", c.local_app_data);
        if (c.recorded) {
            reg_set_text(kRecord, "InstallDir", *c.recorded, c.type);
        }
        EXPECT_EQ(propose_install_dir(), c.proposed) << c.name;
    }
}

TEST_F(Location, ARecordThatIsNotTextCountsAsAbsent)
{
    const DWORD number = 42;
    reg_set(kRecord, "InstallDir", REG_DWORD, &number, sizeof number);
    EXPECT_EQ(read_recorded_install_dir(), std::nullopt);
    EXPECT_EQ(propose_install_dir(), "C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio");
}

TEST_F(Location, AMultiStringRecordJoinsItsLinesAndDropsTrailingNuls)
{
    // The literal ends with two written NULs and the compiler's own, and sizeof counts all three.
    // They are dropped, while the NUL between the two paths becomes a line break.
    const wchar_t multi[] = L"C:\\uno\0C:\\dos\0\0";
    reg_set(kRecord, "InstallDir", REG_MULTI_SZ, multi, sizeof multi);
    EXPECT_EQ(read_recorded_install_dir(), std::optional<std::string>("C:\\uno\nC:\\dos"));
}

TEST_F(Location, RecordedTextWithInvalidUtf16IsReplaced)
{
    // DC00 is half of a surrogate pair standing alone. It comes back as U+FFFD, EF BF BD in UTF-8,
    // and the text around it is kept.
    reg_set_text(kRecord, "InstallDir", std::wstring(L"C:\\x") + L'\xDC00' + L"y");
    EXPECT_EQ(read_recorded_install_dir(), std::optional<std::string>("C:\\x\xEF\xBF\xBDy"));
}

TEST_F(Location, NoRecordKeyOrNoValueGivesNothing)
{
    EXPECT_EQ(read_recorded_install_dir(), std::nullopt);
    // Now the key exists but has no InstallDir, which is a different case from the missing key
    // above.
    reg_set_text(kRecord, "Other", L"x");
    EXPECT_EQ(read_recorded_install_dir(), std::nullopt);
}

} // namespace
} // namespace kestrune

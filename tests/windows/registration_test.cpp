// The registry records of an install, read back with the raw API.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "app/installer_app.h"
#include "ops/registration.h"
#include "platform/os_error.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

const std::string kClasses = "Software\\Classes\\";
const std::string kRecord = "Software\\Quorvel\\kestrune_studio";
const std::string kCommand = "Software\\Classes\\KESTRUNE.STUDIO.File\\shell\\open\\command";
const std::string kApplication = "Software\\Classes\\Applications\\kestrune.exe";

class Registration : public ::testing::Test {
protected:
    void SetUp() override { clear_install_records(extensions); }
    void TearDown() override { SetUp(); }

    Outcome register_in(const std::string& dir)
    {
        return register_install(dir, dir + "\\kestrune.exe", extensions);
    }

    // Every record of the file type and the install, as REG_SZ with its NUL.
    void expect_records(const std::string& dir)
    {
        const auto expect_sz = [](const std::string& key, const std::string& name, const std::string& text) {
            const auto v = reg_value(key, name);
            ASSERT_TRUE(v.has_value()) << key << " [" << name << "] is missing";
            EXPECT_EQ(v->type, static_cast<DWORD>(REG_SZ)) << key << " [" << name << "]";
            EXPECT_EQ(platform::to_utf8(v->data), text) << key << " [" << name << "]";
            EXPECT_EQ(v->bytes, (platform::to_utf16(text).size() + 1) * sizeof(wchar_t))
                << key << " [" << name << "]: the size counts the terminating NUL";
        };
        expect_sz(kClasses + "KESTRUNE.STUDIO.File", "", "Archivo KESTRUNE-STUDIO");
        expect_sz(kCommand, "", "\"" + dir + "\\kestrune.exe\" \"%1\"");
        expect_sz(kClasses + "KESTRUNE.STUDIO.File\\DefaultIcon", "", dir + "\\kestrune.exe,0");
        expect_sz(kApplication, "FriendlyAppName", "KESTRUNE-STUDIO");
        expect_sz(kApplication + "\\shell\\open\\command", "", "\"" + dir + "\\kestrune.exe\" \"%1\"");
        for (const std::string& e : extensions) {
            expect_sz(kClasses + e, "", "KESTRUNE.STUDIO.File");
            expect_sz(kApplication + "\\SupportedTypes", e, "");
            // "Open with" lists the file type by the value's name alone (REG_NONE, no data).
            const auto listed = reg_value(kClasses + e + "\\OpenWithProgids", "KESTRUNE.STUDIO.File");
            ASSERT_TRUE(listed.has_value()) << e << ": the file type is not in its Open with list";
            EXPECT_EQ(listed->type, static_cast<DWORD>(REG_NONE)) << e;
            EXPECT_EQ(listed->bytes, 0U) << e;
        }
        expect_sz(kRecord, "InstallDir", dir);
    }

    const std::vector<std::string> extensions = default_file_extensions();
};

TEST_F(Registration, WritesEveryRecordAsTextWithItsNul)
{
    ASSERT_TRUE(register_in("C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio").has_value());
    expect_records("C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio");
    // Nothing but the listed records: one value in each key, no other subkeys.
    EXPECT_EQ(reg_counts(kClasses + "KESTRUNE.STUDIO.File"), (std::pair<DWORD, DWORD>{1, 2}));
    EXPECT_EQ(reg_counts(kApplication), (std::pair<DWORD, DWORD>{1, 2}));
    EXPECT_EQ(reg_counts(kApplication + "\\SupportedTypes"), (std::pair<DWORD, DWORD>{7, 0}));
    EXPECT_EQ(reg_counts(kClasses + "KESTRUNE.STUDIO.File\\shell"), (std::pair<DWORD, DWORD>{0, 1}));
    EXPECT_EQ(reg_counts(kCommand), (std::pair<DWORD, DWORD>{1, 0}));
    EXPECT_EQ(reg_counts(kRecord), (std::pair<DWORD, DWORD>{1, 0}));
}

TEST_F(Registration, FolderTextRoundTripsByteForByte)
{
    // Spaces, apostrophes (straight and typographic), accents, a character beyond the BMP.
    const std::string dir = "D:\\Mis Apps\\O'Neil \xE2\x80\x99s M\xC3\xBAsica \xC3\xB1 \xF0\x9F\x8E\xB5";
    // The last character takes two UTF-16 units, so the size check also covers a text whose units
    // outnumber its characters.
    ASSERT_TRUE(register_in(dir).has_value());
    expect_records(dir);
}

TEST_F(Registration, ASecondInstallLeavesOneSetOfRecords)
{
    ASSERT_TRUE(register_in("C:\\Primera").has_value());
    ASSERT_TRUE(register_in("D:\\Segunda").has_value());
    expect_records("D:\\Segunda");
    EXPECT_EQ(reg_counts(kCommand), (std::pair<DWORD, DWORD>{1, 0}));
    EXPECT_EQ(reg_counts(kRecord), (std::pair<DWORD, DWORD>{1, 0}));
    for (const std::string& e : extensions) {
        EXPECT_EQ(reg_counts(kClasses + e), (std::pair<DWORD, DWORD>{1, 1})) << e;
        EXPECT_EQ(reg_counts(kClasses + e + "\\OpenWithProgids"), (std::pair<DWORD, DWORD>{1, 0})) << e;
    }
}

TEST_F(Registration, AnExistingExtensionKeyKeepsItsOtherValuesAndSubkeys)
{
    reg_set_text(kClasses + ".sid", "", L"Other.Player.File");
    reg_set_text(kClasses + ".sid", "Content Type", L"audio/prs.sid");
    reg_set_text(kClasses + ".sid\\OpenWithProgids", "Other.Player.File", L"");
    ASSERT_TRUE(register_in("C:\\Apps").has_value());
    EXPECT_EQ(reg_text(kClasses + ".sid", ""), "KESTRUNE.STUDIO.File");
    EXPECT_EQ(reg_text(kClasses + ".sid", "Content Type"), "audio/prs.sid");
    EXPECT_EQ(reg_counts(kClasses + ".sid\\OpenWithProgids"), (std::pair<DWORD, DWORD>{2, 0}))
        << "the other program's Open with entry stays beside ours";
}

TEST_F(Registration, AnUncreatableInstallRecordIsReportedWhileTheFileTypeStays)
{
    // A volatile parent cannot hold the non-volatile record key.
    HKEY maker = nullptr;
    // The volatile option counts only when the key is created. If Software\Quorvel were already
    // there, it would just be opened and the record could be saved after all.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &maker, nullptr),
              ERROR_SUCCESS);
    // Closing the handle does not delete the key, so it is still there, and still volatile, when
    // the install runs.
    RegCloseKey(maker);
    const auto result = register_in("C:\\Apps");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().step, Step::save_record);
    ASSERT_TRUE(result.error().os.has_value());
    EXPECT_EQ(result.error().os->code, static_cast<std::uint32_t>(ERROR_CHILD_MUST_BE_VOLATILE));
    // The file type is written before the install record and is not undone when the record fails.
    EXPECT_EQ(reg_text(kCommand, ""), "\"C:\\Apps\\kestrune.exe\" \"%1\"");
    EXPECT_EQ(reg_text(kClasses + ".snh", ""), "KESTRUNE.STUDIO.File");
}

TEST_F(Registration, WithoutSoftwareClassesOnlyTheInstallRecordIsWritten)
{
    // Software\Classes is opened, never created. Hide it by renaming is not possible
    // through the API, so the test removes it and puts it back afterwards.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes"), ERROR_SUCCESS);
    // The result is not checked, since deleting the tree may already have taken the key itself.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes");
    const auto result = register_in("C:\\Apps");
    // Has to be read before the next line, which creates the key again and would make the answer
    // true in any case.
    const bool classes_created = reg_key_exists("Software\\Classes");
    // Setting a value brings the key back. This comes before the assertions, so a failing one
    // cannot leave the user without Software\Classes.
    reg_set_text("Software\\Classes", "", L"", REG_SZ);
    RegDeleteValueW(HKEY_CURRENT_USER, L"Software\\Classes");
    // A missing Software\Classes is not an error: the file type is skipped and the install still
    // succeeds with its folder recorded.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(classes_created) << "Software\\Classes must not be created by the install";
    EXPECT_EQ(reg_text(kRecord, "InstallDir"), "C:\\Apps");
}

// The helpers every "key gone" check of these tests leans on: a key that is not there
// is absent, quietly; a read that fails for another reason fails the test that made it.
TEST(RegistryHelpers, AFailedReadIsToldFromAKeyThatIsNotThere)
{
    reg_delete_tree("Software\\Quorvel\\NoSuchKey");
    EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\NoSuchKey"));
    EXPECT_EQ(reg_text("Software\\Quorvel\\NoSuchKey", "InstallDir"), "<missing>");
    EXPECT_EQ(reg_dump("Software\\Quorvel\\NoSuchKey"), "Software\\Quorvel\\NoSuchKey (absent)\n");
    // No key can have a name of more than 255 characters: opening one fails, and not
    // with "not there".
    EXPECT_NONFATAL_FAILURE((void)reg_key_exists("Software\\" + std::string(300, 'x')), "RegOpenKeyExW");
    EXPECT_NONFATAL_FAILURE((void)reg_value("Software\\" + std::string(300, 'x'), "v"), "RegOpenKeyExW");
}

} // namespace
} // namespace kestrune

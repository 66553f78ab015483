// The entry in Settings > Apps: written by a successful install only, rewritten by a
// reinstall, taken away last by an uninstall that got that far; the installer's copy
// it starts; and the desktop shortcut removed where the shell's Desktop really is.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/installer_app.h"
#include "app/run_options.h"
#include "gzip_fixture.h"
#include "ops/install.h"
#include "ops/installed_apps.h"
#include "ops/uninstall.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Installs a program into folders below a scratch base, then reads back the uninstall entry and
// the files that the install and uninstall leave. SetUp removes the install records and the entry,
// so an entry found later was written by the test's own install. The installer keeps a copy of the
// running executable, which here is the test program itself, so the copy and the size are measured
// against that file.
const std::string kEntry = kInstalledAppsKey;
const std::string kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::uint64_t size_of(const std::string& path)
{
    return read_file(path).size();
}

// ADD_FAILURE is used because ASSERT cannot appear in a function that returns a value. The test
// goes on with 0xFFFFFFFF, which matches none of the numbers expected below.
DWORD dword_of(const std::string& name)
{
    const auto v = reg_value(kEntry, name);
    if (!v || v->type != REG_DWORD || v->bytes != sizeof(DWORD)) {
        ADD_FAILURE() << name << " is not a DWORD";
        return 0xFFFFFFFF;
    }
    DWORD d = 0;
    // The value's data is held as text, so its four bytes are copied out instead of being read
    // through a cast pointer.
    std::memcpy(&d, v->data.data(), sizeof(d));
    return d;
}

std::string running_executable()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return platform::to_utf8(self);
}

class InstalledApps : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_install_records(extensions);
        reg_delete_tree(kEntry);
        base = scratch_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // CreateDirectoryW makes one level at a time, so base has to exist before a test creates
        // folders directly below it.
        CreateDirectoryW(platform::to_utf16(base).c_str(), nullptr);
    }
    Outcome install(const std::string& folder) { return perform_install(folder, gzip_member(program), extensions); }

    const Bytes program = program_like(300'000, 9);
    const std::vector<std::string> extensions = default_file_extensions();
    std::string base;
};

TEST_F(InstalledApps, AnInstallListsTheProgramWithAnUninstallerThatOutlivesTheDownload)
{
    const std::string folder = base + "\\Mis Apps\\Quorvel\\kestrune_studio";
    const auto result = install("  " + folder + "  ");
    ASSERT_TRUE(result.has_value()) << result.error();

    const std::string setup = folder + "\\kestrune_setup.exe";
    EXPECT_EQ(read_file(setup), read_file(running_executable())) << "the running installer is kept in the folder";
    EXPECT_EQ(reg_text(kEntry, "DisplayName"), "KESTRUNE-STUDIO");
    EXPECT_EQ(reg_text(kEntry, "DisplayVersion"), "1.0.10");
    EXPECT_EQ(reg_text(kEntry, "Publisher"), "Quorvel");
    EXPECT_EQ(reg_text(kEntry, "DisplayIcon"), folder + "\\kestrune.exe");
    EXPECT_EQ(reg_text(kEntry, "InstallLocation"), folder) << "the trimmed folder";
    EXPECT_EQ(reg_text(kEntry, "UninstallString"), "\"" + setup + "\" /UNINSTALL") << "quoted: the folder has spaces";
    EXPECT_EQ(reg_text(kEntry, "QuietUninstallString"), "\"" + setup + "\" /S /UNINSTALL");
    SYSTEMTIME today{};
    GetLocalTime(&today);
    char date[16];
    // Eight digits in local time, year first, with month and day padded to two, so March is
    // written 03.
    std::snprintf(date, sizeof(date), "%04u%02u%02u", static_cast<unsigned>(today.wYear),
                  static_cast<unsigned>(today.wMonth), static_cast<unsigned>(today.wDay));
    EXPECT_EQ(reg_text(kEntry, "InstallDate"), date);
    // Adding 1023 before the division rounds up: 2048 bytes give 3071 / 1024 = 2, while 2049 give
    // 3072 / 1024 = 3.
    EXPECT_EQ(dword_of("EstimatedSize"), (size_of(folder + "\\kestrune.exe") + size_of(setup) + 1023) / 1024)
        << "KiB of what the install put there, rounded up";
    EXPECT_EQ(dword_of("NoModify"), 1u);
    EXPECT_EQ(dword_of("NoRepair"), 1u);
    // reg_text above compared only the text, so the type is checked separately here.
    for (const char* name : {"DisplayName", "UninstallString", "QuietUninstallString", "InstallLocation"}) {
        EXPECT_EQ(reg_value(kEntry, name)->type, static_cast<DWORD>(REG_SZ)) << name;
    }

    // A reinstall elsewhere rewrites the same entry.
    const std::string other = base + "\\Otra";
    ASSERT_TRUE(install(other).has_value());
    EXPECT_EQ(reg_text(kEntry, "InstallLocation"), other);
    EXPECT_EQ(reg_text(kEntry, "QuietUninstallString"), "\"" + other + "\\kestrune_setup.exe\" /S /UNINSTALL");
}

TEST_F(InstalledApps, AFailedInstallIsNotListed)
{
    // The two failures come at different points: the blank folder is refused before there is
    // anywhere to write, while the second payload has a usable folder but stops after six bytes,
    // short of the ten-byte gzip header.
    EXPECT_FALSE(install("   ").has_value());
    EXPECT_FALSE(perform_install(base + "\\dañado", Bytes{0x1F, 0x8B, 8, 0, 1, 2}, extensions).has_value());
    EXPECT_FALSE(reg_key_exists(kEntry));
}

TEST_F(InstalledApps, AChosenFolderLosesTheInstallersCopyButKeepsTheUsersFiles)
{
    const std::string folder = base + "\\Compartida";
    ASSERT_TRUE(install(folder).has_value());
    // The file is added after the install, so the folder holds something the installer did not put
    // there. The uninstall has to remove its own files by name and leave the folder standing.
    write_file(folder + "\\mis notas.txt", "del usuario");
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
    EXPECT_FALSE(exists(folder + "\\kestrune_setup.exe"));
    EXPECT_FALSE(exists(folder + "\\kestrune.exe"));
    EXPECT_TRUE(exists(folder + "\\mis notas.txt"));
    EXPECT_FALSE(reg_key_exists(kEntry));
}

TEST_F(InstalledApps, TheShortcutGoesFromARedirectedDesktopToo)
{
    const std::string profile = base + "\\perfil";
    const std::string moved = base + "\\OneDrive\\Escritorio";
    CreateDirectoryW(platform::to_utf16(profile).c_str(), nullptr);
    CreateDirectoryW(platform::to_utf16(profile + "\\Desktop").c_str(), nullptr);
    CreateDirectoryW(platform::to_utf16(base + "\\OneDrive").c_str(), nullptr);
    CreateDirectoryW(platform::to_utf16(moved).c_str(), nullptr);
    wchar_t real_profile[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", real_profile, MAX_PATH), 0U);
    SetEnvironmentVariableW(L"USERPROFILE", platform::to_utf16(profile).c_str());
    const auto before = reg_value(kUserShellFolders, "Desktop");
    reg_set_text(kUserShellFolders, "Desktop", platform::to_utf16(moved), REG_EXPAND_SZ);

    ASSERT_TRUE(install(base + "\\Quorvel\\kestrune_studio").has_value());
    write_file(moved + "\\kestrune.lnk", "link");
    write_file(profile + "\\Desktop\\kestrune.lnk", "link");
    const auto result = perform_uninstall(extensions, "");
    if (before) {
        reg_set_text(kUserShellFolders, "Desktop", before->data, before->type);
    }
    SetEnvironmentVariableW(L"USERPROFILE", real_profile); // the tests after this one see the real profile
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(exists(moved + "\\kestrune.lnk")) << "left behind on the redirected Desktop";
    EXPECT_FALSE(exists(profile + "\\Desktop\\kestrune.lnk"));
}

// The account check reads the process's own user: the owner of the profile in use,
// as Windows lists profiles (each under its owner's SID), and never the system account.
TEST(Account, TheProcessUserIsTheOwnerOfTheProfileInUse)
{
    const auto sid = platform::process_user_sid();
    ASSERT_TRUE(sid.has_value());
    EXPECT_TRUE(sid->starts_with("S-1-5-")) << *sid;
    EXPECT_FALSE(is_system_account(*sid)) << *sid;
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + platform::to_utf16(*sid);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS)
        << "no profile listed for " << *sid;
    wchar_t stored[MAX_PATH] = {};
    DWORD size = sizeof(stored);
    const LSTATUS read = RegQueryValueExW(h, L"ProfileImagePath", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(h);
    ASSERT_EQ(read, ERROR_SUCCESS);
    wchar_t expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsW(stored, expanded, MAX_PATH);
    wchar_t profile[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0U);
    EXPECT_EQ(CompareStringOrdinal(expanded, -1, profile, -1, /*ignore case*/ TRUE), CSTR_EQUAL)
        << platform::to_utf8(expanded) << " against " << platform::to_utf8(profile);
}

} // namespace
} // namespace kestrune

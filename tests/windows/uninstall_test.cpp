// The uninstall against the real registry and files of a throwaway prefix.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "app/installer_app.h"
#include "gzip_fixture.h"
#include "machine_state.h"
#include "ops/install.h"
#include "ops/uninstall.h"
#include "platform/faults.h"
#include "platform/os_error.h"
#include "platform/processes.h"
#include "platform/self_removal.h"
#include "platform/shell.h"
#include "platform/shell_link.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// The fixed start of the message for a failed removal; the system's own description follows it, so
// one test compares the start and another the whole text.
const std::string kRemovalFailed =
    "No se pudo borrar la carpeta (cierre el programa o ejecute el instalador como administrador): ";
// Ends in a backslash so that an extension or a class name can be appended directly.
const std::string kClasses = "Software\\Classes\\";
const std::string kRecord = "Software\\Quorvel\\kestrune_studio";

// Makes the last level only, so parents have to be made first. The result is ignored, which lets a
// folder that is already there pass.
void make_dir(const std::string& path)
{
    CreateDirectoryW(platform::to_utf16(path).c_str(), nullptr);
}

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_install_records(extensions);
        base = scratch_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        make_dir(base);
        profile = base + "\\perfil";
        make_dir(profile);
        make_dir(profile + "\\Desktop");
        write_file(shortcut(), "link");
        DeleteFileW(platform::to_utf16(start_menu_entry()).c_str());
        SetEnvironmentVariableW(L"USERPROFILE", platform::to_utf16(profile).c_str());
    }

    // Built from the profile member and not from the environment, so it still gives the right path
    // after a test has removed USERPROFILE. Valid only once SetUp has run.
    std::string shortcut() const { return profile + "\\Desktop\\kestrune.lnk"; }

    // A failed ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded and the caller carries on.
    void install_into(const std::string& folder)
    {
        const auto result = perform_install(folder, gzip_member(program_like(4096, 1)), extensions);
        ASSERT_TRUE(result.has_value()) << result.error();
    }

    // The uninstall while `path` is held open the way a running program holds it.
    Outcome uninstall_while_held(const std::string& path)
    {
        // Sharing is granted for reading but not for deletion, so while this handle is open
        // Windows refuses to delete or rename the file. The result is kept in a local so that the
        // handle is closed before the caller retries.
        HANDLE held = CreateFileW(platform::to_utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(held, INVALID_HANDLE_VALUE) << path;
        Outcome result = perform_uninstall(extensions, "");
        CloseHandle(held);
        return result;
    }

    void expect_file_type_gone()
    {
        EXPECT_FALSE(reg_key_exists(kClasses + "KESTRUNE.STUDIO.File"));
        EXPECT_FALSE(reg_key_exists(kClasses + "Applications\\kestrune.exe"));
        for (const std::string& e : extensions) {
            EXPECT_FALSE(reg_key_exists(kClasses + e)) << e;
        }
    }

    static std::string start_menu_entry()
    {
        const auto programs = platform::programs_folder();
        EXPECT_TRUE(programs.has_value());
        return programs.value_or("") + "\\KESTRUNE-STUDIO.lnk";
    }

    const std::vector<std::string> extensions = default_file_extensions();
    std::string base;
    std::string profile;
};

TEST_F(Uninstall, ProductFolderGoesWholeWithWhatTheProgramWrote)
{
    make_dir(base + "\\Quorvel");
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    install_into(folder);
    make_dir(folder + "\\config");
    write_file(folder + "\\config\\ajustes.ini", "x");
    write_file(folder + "\\solo-lectura.dat", "x");
    // Windows refuses to delete a file with the read-only attribute, so the uninstall has to deal
    // with it before the folder can go.
    SetFileAttributesW(platform::to_utf16(folder + "\\solo-lectura.dat").c_str(), FILE_ATTRIBUTE_READONLY);

    const auto result = perform_uninstall(extensions, "ignored: the recorded folder wins");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(base + "\\Quorvel")) << "the maker's folder stays";
    expect_file_type_gone();
    EXPECT_FALSE(reg_key_exists(kRecord));
    EXPECT_TRUE(reg_key_exists("Software\\Quorvel")) << "the maker key stays";
    EXPECT_FALSE(exists(shortcut()));
}

TEST_F(Uninstall, AFolderThatNoLongerExistsStillCleansTheRecordsButNotTheShortcut)
{
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    make_dir(base + "\\Quorvel");
    install_into(folder);
    // The user deleted the folder by hand, the installer's copy in it too.
    DeleteFileW(platform::to_utf16(folder + "\\kestrune.exe").c_str());
    DeleteFileW(platform::to_utf16(folder + "\\kestrune_setup.exe").c_str());
    // RemoveDirectoryW succeeds only on an empty folder, so this also proves that the install put
    // nothing there beyond the two files deleted above.
    ASSERT_TRUE(RemoveDirectoryW(platform::to_utf16(folder).c_str()));

    const auto result = perform_uninstall(extensions, "");
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_file_type_gone();
    EXPECT_FALSE(reg_key_exists(kRecord));
    EXPECT_TRUE(exists(shortcut())) << "the shortcut is only deleted after a folder was removed";
}

// With nothing recorded, the typed folder is the one used. It does not exist, which counts as
// success, and since no folder was removed the shortcut stays.
TEST_F(Uninstall, NothingEverInstalledEndsCleanedWithTheTrimmedTypedFolder)
{
    const auto result = perform_uninstall(extensions, "  " + base + "\\nunca\t");
    EXPECT_TRUE(result.has_value());
    EXPECT_TRUE(exists(shortcut()));
}

// A file another process holds without allowing its deletion (a running program
// holds its own file this way): the uninstall changes nothing at all, says why, and
// goes through once the hold is gone. The product's own folder and a chosen one;
// the program, and a file the program wrote.
TEST_F(Uninstall, AHeldFileKeepsTheWholeInstallUntilItIsReleased)
{
    struct Case {
        const char* name;
        bool product_folder; // Quorvel\kestrune_studio, else a folder of the user's
        const char* held;    // the file held, in the install folder
    };
    const Case cases[] = {
        {"a file the program wrote, in the product's folder", true, "registro.log"},
        {"the program, in the product's folder", true, "kestrune.exe"},
        {"the program, in a chosen folder", false, "kestrune.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called this once for the test; calling it again gives every
        // case the same clean start, without the records of the case before.
        SetUp(); // a fresh folder, profile and shortcut, nothing recorded
        make_dir(base + "\\Quorvel");
        const std::string folder = base + (c.product_folder ? "\\Quorvel\\kestrune_studio" : "\\Apps");
        install_into(folder);
        // Written after the install, so it is the user's file and not one of the installer's. It
        // is the held file in the first case and the reason the chosen folder survives in the
        // last.
        write_file(folder + "\\registro.log", "x");
        const auto result = uninstall_while_held(folder + "\\" + c.held);
        // Has to come before the calls to error(), which may only be used on a result without a
        // value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().step, Step::remove_files) << result.error();
        EXPECT_TRUE(result.error().message.starts_with(kRemovalFailed)) << result.error();
        EXPECT_TRUE(result.error().message.ends_with(")")) << "the system's text and code follow: " << result.error();
        // Nothing was taken: record, file type, entry, shortcut and every file are as the install left them.
        EXPECT_EQ(reg_text(kRecord, "InstallDir"), folder);
        EXPECT_EQ(reg_text(kClasses + ".sid", ""), "KESTRUNE.STUDIO.File");
        EXPECT_TRUE(reg_key_exists(kClasses + "KESTRUNE.STUDIO.File\\shell\\open\\command"));
        EXPECT_TRUE(reg_key_exists("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio"))
            << "a half uninstall stays listed";
        EXPECT_TRUE(exists(shortcut()));
        EXPECT_TRUE(exists(folder + "\\kestrune.exe"));
        EXPECT_TRUE(exists(folder + "\\kestrune_setup.exe"));
        EXPECT_TRUE(exists(folder + "\\registro.log"));
        // The program must not be left under this second name either: a refused uninstall ends
        // with the file under its usual one.
        EXPECT_FALSE(exists(folder + "\\kestrune.exe.kestrune-removing"));
        // Once the hold is gone, the same uninstall succeeds.
        const auto retried = perform_uninstall(extensions, "");
        ASSERT_TRUE(retried.has_value()) << retried.error();
        EXPECT_FALSE(reg_key_exists("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio"));
        // For Quorvel\kestrune_studio the flag is true and the folder must be gone; for Apps it is
        // false and the folder must remain, because registro.log is still in it.
        EXPECT_EQ(exists(folder), !c.product_folder) << "the product's folder goes whole; a chosen one keeps the user's file";
        EXPECT_FALSE(exists(folder + "\\kestrune.exe"));
        expect_file_type_gone();
    }
}

// In a folder the user chose, only files known by name are taken. The song and the subfolder were
// there before the install and stay, while kestrune_studio.exe goes although this install did not
// write it.
TEST_F(Uninstall, AChosenFolderKeepsTheUsersFiles)
{
    const std::string music = base + "\\Música";
    make_dir(music);
    write_file(music + "\\tema.sid", "PSID");
    make_dir(music + "\\Álbum");
    install_into(music);
    write_file(music + "\\kestrune_studio.exe", "stale");

    const auto result = perform_uninstall(extensions, "");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(exists(music + "\\kestrune.exe"));
    EXPECT_FALSE(exists(music + "\\kestrune_studio.exe"));
    EXPECT_TRUE(exists(music + "\\tema.sid"));
    EXPECT_TRUE(exists(music + "\\Álbum"));
    EXPECT_FALSE(reg_key_exists(kRecord));
    EXPECT_FALSE(exists(shortcut()));
}

// The counterpart of the test above: with no files of the user's inside, the chosen folder itself
// is removed too.
TEST_F(Uninstall, AChosenFolderLeftEmptyGoes)
{
    const std::string apps = base + "\\Apps";
    install_into(apps);
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
    EXPECT_FALSE(exists(apps));
}

// A record that names no whole folder stops the uninstall before anything goes, and
// its text says what is wrong with the value, not advice for a folder one would type.
TEST_F(Uninstall, ADamagedRecordSaysWhatIsWrongWithIt)
{
    install_into(base + "\\dañado");
    struct Case {
        std::wstring recorded;
        std::string ends_with;
    };
    const Case cases[] = {
        {L"   ", "InstallDir está vacío."},
        {L"relativa\\x", "InstallDir no es una ruta completa con su unidad."},
        {L"C:\\termina.", "InstallDir termina en punto o en espacio."},
    };
    for (const Case& c : cases) {
        reg_set_text(kRecord, "InstallDir", c.recorded);
        const State before = state_of(base, extensions);
        const auto result = perform_uninstall(extensions, "");
        ASSERT_FALSE(result.has_value()) << platform::to_utf8(c.recorded);
        EXPECT_EQ(result.error().step, Step::damaged_record);
        EXPECT_TRUE(result.error().message.starts_with("El registro de la instalación está dañado"))
            << result.error().message;
        EXPECT_TRUE(result.error().message.ends_with("\n\n" + c.ends_with)) << result.error().message;
        EXPECT_EQ(result.error().message.find("Elija"), std::string::npos) << result.error().message;
        EXPECT_TRUE(exists(base + "\\dañado\\kestrune.exe")) << "nothing goes";
        EXPECT_EQ(reg_text(kClasses + "KESTRUNE.STUDIO.File\\shell\\open\\command", ""),
                  "\"" + base + "\\dañado\\kestrune.exe\" \"%1\"");
        // Nothing at all: every file (the copy and the Desktop shortcut too), the entry,
        // each extension, the record and the Start menu entry as they were.
        const State after = state_of(base, extensions);
        EXPECT_TRUE(after == before) << "the refused uninstall changed:" << differences(before, after);
    }
}

// Nothing is recorded, so the typed path is used, and it names a file. The whole message is
// compared, including the system's description of ERROR_DIRECTORY, and the file must be left
// alone.
TEST_F(Uninstall, AFileInsteadOfAFolderFailsWithTheSystemsText)
{
    const std::string file = base + "\\archivo";
    write_file(file, "x");
    const auto result = perform_uninstall(extensions, file);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, kRemovalFailed + platform::describe(platform::OsError{ERROR_DIRECTORY}));
    EXPECT_TRUE(exists(file));
}

TEST_F(Uninstall, ALinkInsideTheProductFolderIsRemovedNotFollowed)
{
    const std::string outside = base + "\\datos";
    make_dir(outside);
    write_file(outside + "\\importante.txt", "keep me");
    make_dir(base + "\\Quorvel");
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    install_into(folder);
    const std::wstring link = platform::to_utf16(folder + "\\enlace");
    // Making a link can be refused, for instance for lack of a privilege. GTEST_SKIP returns from
    // the test, so nothing below runs without one.
    if (CreateSymbolicLinkW(link.c_str(), platform::to_utf16(outside).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) == FALSE) {
        GTEST_SKIP() << "this Wine cannot make a directory symbolic link (error " << GetLastError() << ")";
    }
    // A call that says it made the link may have made nothing (some Wine versions):
    // the test runs only with a link that is really there.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    // The failure value has to be tested first: it has all bits set, so the reparse-point test
    // alone would take a missing link for a real one.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "CreateSymbolicLinkW succeeded but no link is there (attributes " << attributes << ")";
    }
    // Reads through the link to show that the removal could reach the outside file. Without this,
    // the file's survival at the end would say nothing about links being followed.
    ASSERT_TRUE(exists(folder + "\\enlace\\importante.txt")) << "the link does not lead to its target";

    const auto result = perform_uninstall(extensions, "");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(outside + "\\importante.txt")) << "the link's target was emptied";
}

TEST_F(Uninstall, ExtensionKeysOfOtherProgramsSurvive)
{
    install_into(base + "\\Apps");
    reg_set_text(kClasses + ".sid", "", L"Other.Player.File");                     // taken over since
    reg_set_text(kClasses + ".ym", "Content Type", L"audio/x-ym");                 // ours, with a value of others
    reg_set_text(kClasses + ".raw\\OpenWithProgids", "Other.Editor", L"");         // ours, with a subkey of others
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());

    EXPECT_EQ(reg_text(kClasses + ".sid", ""), "Other.Player.File");
    EXPECT_EQ(reg_text(kClasses + ".ym", ""), "<missing>") << "our default value goes";
    EXPECT_EQ(reg_text(kClasses + ".ym", "Content Type"), "audio/x-ym");
    EXPECT_EQ(reg_value(kClasses + ".raw\\OpenWithProgids", "Other.Editor").has_value(), true)
        << "another program's Open with entry stays";
    EXPECT_FALSE(reg_value(kClasses + ".raw\\OpenWithProgids", "KESTRUNE.STUDIO.File").has_value());
    EXPECT_FALSE(reg_value(kClasses + ".sid\\OpenWithProgids", "KESTRUNE.STUDIO.File").has_value())
        << "our Open with entry goes also where another program took the default";
    EXPECT_FALSE(reg_key_exists(kClasses + ".sdn")) << "a key left empty goes";
    EXPECT_FALSE(reg_key_exists(kClasses + "KESTRUNE.STUDIO.File"));
    EXPECT_FALSE(reg_key_exists(kClasses + "Applications\\kestrune.exe"));
}

// Start lists the entry, and drops it, as soon as the shell is told.
TEST_F(Uninstall, TheStartMenuEntryStartsTheProgramAndGoesWithIt)
{
    const std::string folder = base + "\\Men\xC3\xBA Inicio\\KS";
    platform::reset_call_tally();
    install_into(folder);
    EXPECT_EQ(platform::calls_since_reset("SHCNE_CREATE"), 1) << "the shell is told of the new entry";
    const auto target = platform::shortcut_target(start_menu_entry());
    ASSERT_TRUE(target.has_value()) << "no Start menu entry after the install";
    EXPECT_EQ(*target, folder + "\\kestrune.exe");
    // A reinstall keeps it at the same path (a pin to it stays).
    install_into(folder);
    EXPECT_EQ(platform::shortcut_target(start_menu_entry()).value_or(""), folder + "\\kestrune.exe");
    platform::reset_call_tally();
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
    EXPECT_EQ(platform::calls_since_reset("SHCNE_DELETE"), 1) << "the shell is told the entry went";
    EXPECT_FALSE(exists(start_menu_entry()));
    expect_file_type_gone();
}

// Applications holds every program's "Open with" record: the key goes with ours only
// when no other program's is left in it.
TEST_F(Uninstall, TheApplicationsKeyGoesOnlyWhenOursWasTheLastInIt)
{
    const std::string applications = kClasses + "Applications";
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "beside another program's record" : "ours alone");
        reg_delete_tree(applications);
        if (another) {
            reg_set_text(applications + "\\otro.exe", "FriendlyAppName", L"Otro");
        }
        install_into(base + "\\Apps");
        ASSERT_TRUE(reg_key_exists(applications + "\\kestrune.exe"));
        ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
        EXPECT_FALSE(reg_key_exists(applications + "\\kestrune.exe"));
        EXPECT_EQ(reg_key_exists(applications), another);
        EXPECT_EQ(reg_text(applications + "\\otro.exe", "FriendlyAppName"), another ? "Otro" : "<missing>");
    }
    reg_delete_tree(applications);
}

TEST_F(Uninstall, AStartMenuEntryPointedElsewhereStays)
{
    const std::string folder = base + "\\Apps";
    install_into(folder);
    // The user made the entry start another program of theirs.
    const std::string theirs = base + "\\otro.exe";
    write_file(theirs, "MZ");
    ASSERT_TRUE(platform::save_shortcut(start_menu_entry(), theirs, base).has_value());
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
    EXPECT_EQ(platform::shortcut_target(start_menu_entry()).value_or("<gone>"), theirs);
    DeleteFileW(platform::to_utf16(start_menu_entry()).c_str());
}

// A folder's access list as the system reads it back: "protected" when it takes
// nothing from its parent, then each entry as "allow|deny MASK flags FLAGS SID".
std::string access_list(const std::string& path)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = GetNamedSecurityInfoW(platform::to_utf16(path).c_str(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr, &descriptor);
    if (read != ERROR_SUCCESS) {
        return "GetNamedSecurityInfoW failed with " + std::to_string(read);
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    std::string out = (control & SE_DACL_PROTECTED) != 0 ? "protected" : "inheriting";
    if (list == nullptr) {
        out += ", no list (everyone)";
    }
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* ace = nullptr;
        const auto* header = GetAce(list, i, &ace) != FALSE ? static_cast<const ACE_HEADER*>(ace) : nullptr;
        if (header == nullptr || (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)) {
            out += ", entry of type " + std::to_string(header != nullptr ? header->AceType : -1);
            continue;
        }
        // Allowed and denied entries have the same layout.
        auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        char text[64];
        std::snprintf(text, sizeof text, ", %s 0x%lx flags 0x%x ", header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow" : "deny",
                      static_cast<unsigned long>(entry->Mask), static_cast<unsigned>(header->AceFlags));
        out += text;
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(&entry->SidStart, &sid) != FALSE) {
            out += platform::to_utf8(sid);
            LocalFree(sid);
        }
    }
    LocalFree(descriptor);
    return out;
}

// The running uninstaller's file waits in a folder made where every user may write
// (the temporary folder, a volume's root): only this user may reach into it, so no
// one else can swap the file the cleaner is copied from.
TEST(StepAside, ThePrivateFolderIsThisUsersAlone)
{
    const std::string user = platform::process_user_sid().value_or("(no user)");
    // Full control, for the files and folders in it too, and nothing inherited.
    const std::string wanted = "protected, allow 0x1f01ff flags 0x3 " + user;
    wchar_t own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0U);
    const std::string program = platform::to_utf8(own);
    const std::string beside = program.substr(0, program.find_last_of('\\'));
    // A temporary folder on this program's own volume, so that it steps aside there
    // (from another volume it would go to this volume's root).
    const std::string temp = beside + "\\aside-" + std::to_string(GetTickCount64());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        platform::to_utf16("D:P(A;OICI;FA;;;" + user + ")").c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    ASSERT_TRUE(CreateDirectoryW(platform::to_utf16(temp).c_str(), nullptr)) << temp;
    // The control: a folder made here with that same list, read back the same way.
    const std::string control = temp + "\\control";
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    CreateDirectoryW(platform::to_utf16(control).c_str(), &attributes);
    LocalFree(descriptor);
    wchar_t tmp_before[MAX_PATH] = {};
    const bool had_tmp = GetEnvironmentVariableW(L"TMP", tmp_before, MAX_PATH) > 0;
    SetEnvironmentVariableW(L"TMP", platform::to_utf16(temp).c_str());

    const auto aside = platform::plan_step_aside(beside);
    const std::string kept = access_list(control);
    const std::string made = aside ? access_list(aside->folder) : "no private folder";
    if (aside) {
        RemoveDirectoryW(platform::to_utf16(aside->folder).c_str());
    }
    RemoveDirectoryW(platform::to_utf16(control).c_str());
    RemoveDirectoryW(platform::to_utf16(temp).c_str());
    SetEnvironmentVariableW(L"TMP", had_tmp ? tmp_before : nullptr);
    if (kept != wanted) {
        GTEST_SKIP() << "this Wine does not keep a folder's own access list here: " << kept;
    }
    ASSERT_TRUE(aside.has_value()) << "no private folder was made";
    EXPECT_TRUE(aside->folder.starts_with(temp + "\\kestrune-")) << aside->folder;
    EXPECT_EQ(made, wanted) << aside->folder;
}

TEST_F(Uninstall, WithoutUserProfileTheShortcutIsSkipped)
{
    make_dir(base + "\\Quorvel");
    install_into(base + "\\Quorvel\\kestrune_studio");
    // A null value removes the variable from this process. The SetUp of the next test puts it
    // back.
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    ASSERT_TRUE(perform_uninstall(extensions, "").has_value());
    EXPECT_TRUE(exists(shortcut()));
}

TEST_F(Uninstall, LongPathsAreRemoved)
{
    make_dir(base + "\\Quorvel");
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    install_into(folder);
    // Nest folders through the \\?\ form until the path is well past 260 characters.
    std::string deep = folder;
    // Each round adds 25 characters, so a folder of 100 characters takes nine rounds and ends at
    // 325. Every level is created on the way, because CreateDirectoryW does not make missing
    // parents.
    while (deep.size() < 320) {
        deep += "\\carpeta-con-nombre-largo";
        CreateDirectoryW(platform::to_utf16("\\\\?\\" + deep).c_str(), nullptr);
    }
    write_file("\\\\?\\" + deep + "\\dato.txt", "x");
    ASSERT_TRUE(exists("\\\\?\\" + deep + "\\dato.txt"));
    const auto result = perform_uninstall(extensions, "");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(exists(folder));
}

} // namespace
} // namespace kestrune

// The grammar of Windows paths the file calls rely on: where a root ends, which
// folder holds a path (what creating missing parents walks up), and which names
// the literal \\?\ form must refuse because the ordinary form would not keep them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/path_rules.h"
#include "platform/program_users.h"

namespace kestrune::platform {
namespace {

TEST(PathRules, RootLengthOfEveryForm)
{
    struct Case {
        const char* path;
        std::size_t root;
    };
    const Case cases[] = {
        {"", 0},
        {"Apps\\x", 0},
        {"\\Apps", 1},
        {"/Apps", 1},
        {"C:", 2},
        {"C:Apps", 2}, // drive-relative
        {"C:\\Apps", 3},
        {"C:/Apps", 3},
        {"\\\\servidor\\compartido\\Apps", 22},
        {"//servidor/compartido", 21},
        {"\\\\servidor", 10}, // a server without its share
        {"\\\\?\\C:\\Apps", 7},
        {"\\\\?\\C:", 6},
        {"\\\\?\\UNC\\s\\c\\Apps", 12},
        {"\\\\?\\unc\\s\\c\\Apps", 12},
        {"\\\\.\\C:\\x", 7},
        {"\\\\?\\Volume{x}\\Apps", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_length(c.path), c.root) << c.path;
    }
}

TEST(PathRules, ParentWalksUpToTheRootAndNoFurther)
{
    struct Case {
        const char* path;
        std::optional<std::string> parent;
    };
    const Case cases[] = {
        {"C:\\Quorvel\\kestrune_studio", "C:\\Quorvel"},
        {"C:\\Quorvel\\kestrune_studio\\\\", "C:\\Quorvel"}, // trailing separators do not count
        {"C:\\Quorvel", "C:\\"},
        {"C:\\", std::nullopt},
        {"C:", std::nullopt},
        {"C:Apps", "C:"},
        {"D:/uno/dos", "D:/uno"},
        {"Apps\\x", "Apps"},
        {"Apps", ""},
        {"", std::nullopt},
        {"\\\\servidor\\compartido\\Apps", "\\\\servidor\\compartido\\"},
        {"\\\\servidor\\compartido", std::nullopt},
        {"\\\\?\\C:\\a\\b", "\\\\?\\C:\\a"},
        {"\\\\?\\UNC\\s\\c\\a", "\\\\?\\UNC\\s\\c\\"},
    };
    for (const Case& c : cases) {
        const auto parent = parent_of(c.path);
        EXPECT_EQ(parent ? std::optional<std::string>(std::string(*parent)) : std::nullopt, c.parent) << c.path;
    }
}

TEST(PathRules, SamePathIgnoresAsciiCaseAndSeparatorKind)
{
    EXPECT_TRUE(same_windows_path("C:\\Apps\\KS\\kestrune_setup.exe", "c:/apps/ks/KESTRUNE_SETUP.EXE"));
    EXPECT_TRUE(same_windows_path("", ""));
    EXPECT_FALSE(same_windows_path("C:\\Apps\\KS", "C:\\Apps\\KS\\"));
    EXPECT_FALSE(same_windows_path("C:\\M\xC3\xBAsica", "C:\\M\xC3\x9Asica")) << "only ASCII letters fold";
    EXPECT_FALSE(same_windows_path("C:\\Apps1", "C:\\Apps2"));
}

TEST(PathRules, ReservedDeviceNames)
{
    // Case does not matter, a trailing space is ignored and whatever follows the first dot is
    // dropped, so PRN.tar.gz is still PRN. The superscript digits 1, 2 and 3 count as port digits
    // too.
    for (const wchar_t* name : {L"CON", L"con", L"Nul", L"nul.txt", L"PRN.tar.gz", L"AUX ", L"COM1", L"com9.log",
                                L"LPT5", L"CONIN$", L"conout$", L"COM\u00B9", L"lpt\u00B2", L"LPT\u00B3.x"}) {
        EXPECT_TRUE(is_reserved_device_name(name)) << "not refused: " << std::wstring(name).size() << " characters";
    }
    // Near misses: the port number is a single digit from 1 to 9, so COM0 and COM10 are ordinary,
    // and .CON has nothing before its first dot.
    for (const wchar_t* name : {L"", L"CONSOLA", L"COM10", L"COM0", L"LPT", L"NULL", L"CO", L"xCON", L"COM\u00B4",
                                L"C\u00D3N", L"kestrune_studio", L".CON"}) {
        EXPECT_FALSE(is_reserved_device_name(name)) << "refused an ordinary name of " << std::wstring(name).size()
                                                    << " characters";
    }
}

TEST(PathRules, LiteralFormKeepsOnlyNamesTheOrdinaryFormKeeps)
{
    struct Case {
        const wchar_t* path;
        bool survives;
    };
    const Case cases[] = {
        {L"\\\\?\\C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio", true},
        {L"\\\\?\\C:\\", true},
        {L"\\\\?\\C:\\Apps\\..\\Otra\\.", true}, // dot components are navigation, not names
        {L"\\\\?\\C:\\Apps\\CON", false},
        {L"\\\\?\\C:\\nul.txt\\x", false},
        {L"\\\\?\\C:\\Apps.\\x", false},
        {L"\\\\?\\C:\\Apps \\x", false},
        {L"\\\\?\\C:\\Apps\\x.", false},
        {L"\\\\?\\UNC\\servidor\\compartido\\Apps", true},
        {L"\\\\?\\UNC\\servidor\\compartido\\COM1", false},
        {L"\\\\.\\C:\\Apps", false}, // the device namespace
        {L"C:\\Apps", false},        // not in the literal form at all
        {L"\\\\?\\C:\\CONSOLA\\COM10", true},
    };
    for (const Case& c : cases) {
        // c refers to the element in the array itself, so the subtraction gives its index; with a
        // copy it would be meaningless.
        EXPECT_EQ(names_survive_literal_form(c.path), c.survives) << "case " << (&c - cases);
    }
}

// A folder needs a full root not to be relative: a drive without a separator and a lone leading
// backslash both depend on the process's current folder or drive. A component ending in a dot or a
// space is altered_name, even under \\?\, but . and .. are navigation and pass.
TEST(PathRules, FolderTextsThatCannotBeFoundAgainAreNamed)
{
    struct Case {
        const char* folder;
        FolderTextProblem problem;
    };
    const Case cases[] = {
        {"C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio", FolderTextProblem::none},
        {"C:\\Apps\\", FolderTextProblem::none},
        {"C:/Apps/x", FolderTextProblem::none},
        {"C:\\a\\..\\..\\x", FolderTextProblem::none}, // resolved later, not refused
        {"C:\\a\\.\\x", FolderTextProblem::none},
        {"C:\\a\\\\x", FolderTextProblem::none},
        {"\\\\servidor\\compartido\\Apps", FolderTextProblem::none},
        {"\\\\?\\C:\\Apps", FolderTextProblem::none},
        {"Apps\\x", FolderTextProblem::relative},
        {".\\x", FolderTextProblem::relative},
        {"\\Apps", FolderTextProblem::relative},   // the current drive's root
        {"C:Apps", FolderTextProblem::relative},    // the current folder of drive C
        {"C:", FolderTextProblem::relative},
        {"C:\\dots\\x...", FolderTextProblem::altered_name},
        {"C:\\punto.\\dentro", FolderTextProblem::altered_name},
        {"C:\\espacio \\dentro", FolderTextProblem::altered_name},
        {"C:\\final ", FolderTextProblem::altered_name},
        {"\\\\?\\C:\\x.", FolderTextProblem::altered_name},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folder_text_problem(c.folder), c.problem) << c.folder;
    }
}

// Which processes run the files a run replaces: the same file through any path form,
// never another folder's program, never the installer itself.
TEST(ProgramUsers, TheSameFileThroughAnyFormAndNeverTheInstallerItself)
{
    const std::string files[] = {"C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune.exe",
                                 "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune_setup.exe"};
    // 15 and 17 run the same file and differ only in id, so the own process has to be left out by
    // id; leaving it out by path would lose 17.
    const ProcessImage snapshot[] = {
        {10, "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune.exe"},   // the program
        {11, "\\\\?\\C:\\USERS\\ana\\AppData\\Local\\Quorvel\\kestrune_studio\\KESTRUNE.EXE"}, // long form, case
        {12, "C:/Users/Ana/AppData/Local/Quorvel/./otra/../kestrune_studio//kestrune.exe"},       // dots, slashes
        {13, "C:\\Users\\Ana\\Descargas\\kestrune.exe"},                                    // another folder's
        {14, "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune.exe.old"},
        {15, "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune_setup.exe"}, // the installer itself
        {16, "D:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune.exe"},   // another drive
        {17, "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio\\kestrune_setup.exe"}, // a second installer
    };
    // 20 is known only here, 10 is in the snapshot as well, and 15 is the caller's own id. The
    // answer joins both sources, drops 15 from each, lists 10 once and comes out in ascending
    // order.
    const std::uint32_t restart_manager[] = {20, 10, 15};
    EXPECT_EQ(processes_using(files, snapshot, restart_manager, /*own*/ 15),
              (std::vector<std::uint32_t>{10, 11, 12, 17, 20}));
    EXPECT_TRUE(processes_using(files, {}, {}, 15).empty()) << "nothing running, nothing found";
    // Wine's Restart Manager lists nothing: the snapshot finds the program alone.
    EXPECT_EQ(processes_using(files, snapshot, {}, 15), (std::vector<std::uint32_t>{10, 11, 12, 17}));
}

TEST(ProgramUsers, SameFilePathResolvesFormsButNotOtherNames)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"\\\\?\\UNC\\srv\\share\\k\\kestrune.exe", "\\\\SRV\\share\\k\\kestrune.exe", true},
        {"C:\\a\\..\\..\\b\\k.exe", "C:\\b\\k.exe", true}, // ".." never leaves the root
        {"C:\\a\\b\\", "C:\\a\\b", true},
        {"\\\\srv\\share\\k.exe", "\\\\srv\\other\\k.exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file_path(c.a, c.b), c.same) << c.a << " | " << c.b;
    }
}

} // namespace
} // namespace kestrune::platform

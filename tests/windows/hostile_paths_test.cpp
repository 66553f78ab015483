// Folder texts a user (or a pasted path) can bring: each either installs and
// uninstalls where it says, or ends in an error carrying the system's text, and
// nothing outside the scratch folder changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/installer_app.h"
#include "gzip_fixture.h"
#include "ops/install.h"
#include "ops/uninstall.h"
#include "platform/os_error.h"
#include "platform/text.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Every name under a folder, recursively, relative to it.
void list_tree(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((L"\\\\?\\" + root + relative + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        out.insert(relative + L"\\" + name);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            list_tree(root, relative + L"\\" + name, out);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

enum class Expect { installs, fails, refused };

struct Case {
    const char* what;
    std::string text;    // the folder text, as typed
    Expect expect;
    std::string where;   // for `installs`: where kestrune.exe must land and the folder recorded (canonical)
    DWORD error = 0;     // for `fails`: the system error whose text must be shown, when known
                         // (`refused`: turned down before anything is made, with a reason of ours)
};

class HostilePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg_delete_tree("Software\\Quorvel");
        base = scratch_folder("hostile");
        ASSERT_TRUE(CreateDirectoryW(platform::to_utf16(base).c_str(), nullptr));
        write_file(base + "\\testigo.txt", "a file of the user's");
    }

    std::set<std::wstring> outside() const
    {
        std::set<std::wstring> names;
        list_tree(platform::to_utf16(base), L"", names);
        return names;
    }

    std::string base;
    const Bytes program = program_like(30'000, 5);
    const std::vector<std::string> extensions = default_file_extensions();
};

TEST_F(HostilePaths, EachTextInstallsWhereItSaysOrFailsWithTheSystemsText)
{
    const std::string long_tail = [] {
        std::string s;
        for (int i = 0; i < 12; ++i) {
            s += "\\carpeta-de-nombre-largo-" + std::to_string(i);
        }
        return s;
    }();
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string forward = base;
    std::replace(forward.begin(), forward.end(), '\\', '/');

    const std::vector<Case> cases = {
        // Neither the program nor its uninstaller could be started from there.
        {"more than 300 characters", base + long_tail, Expect::refused},
        {"forward slashes", forward + "/con/barras", Expect::fails, "", ERROR_INVALID_NAME},
        {"forward slashes, ordinary names", forward + "/barras/normales", Expect::installs, base + "\\barras\\normales"},
        {"the \\\\?\\ form", "\\\\?\\" + base + "\\extendida", Expect::installs, base + "\\extendida"},
        // Windows would drop a trailing dot or space: the folder made would not be the one named.
        {"a trailing dot inside", base + "\\punto.\\dentro", Expect::refused},
        {"trailing dots at the end", base + "\\puntos\\x...", Expect::refused},
        {"a trailing space inside", base + "\\espacio \\dentro", Expect::refused},
        // One canonical form is recorded, whatever form was typed.
        {"dot-dot components", base + "\\a\\..\\b\\..\\..\\" + base.substr(base.find_last_of('\\') + 1) + "\\arriba",
         Expect::installs, base + "\\arriba"},
        {"a dot component", base + "\\.\\punto-solo", Expect::installs, base + "\\punto-solo"},
        {"doubled separators", base + "\\\\doble\\\\barra", Expect::installs, base + "\\doble\\barra"},
        {"a trailing separator", base + "\\final\\", Expect::installs, base + "\\final"},
        {"CON", base + "\\CON", Expect::fails, "", ERROR_INVALID_NAME},
        {"NUL with an extension, inside", base + "\\nul.txt\\x", Expect::fails, "", ERROR_INVALID_NAME},
        {"COM1", base + "\\COM1\\x", Expect::fails, "", ERROR_INVALID_NAME},
        {"LPT9 at the end", base + "\\lpt9", Expect::fails, "", ERROR_INVALID_NAME},
        {"the device namespace", "\\\\.\\C:\\kestrune-device", Expect::fails, "", ERROR_INVALID_NAME},
        {"a drive that does not exist", "Q:\\nada\\aqui", Expect::fails, "", 0},
        {"a server that does not exist", "\\\\servidor-inexistente\\compartido\\x", Expect::fails, "", 0},
        {"non-BMP characters", base + "\\m\xC3\xBAsica \xF0\x9F\x8E\xB5\\\xF0\x90\x90\xB7", Expect::installs,
         base + "\\m\xC3\xBAsica \xF0\x9F\x8E\xB5\\\xF0\x90\x90\xB7"},
        {"names like CONSOLA and COM10 are ordinary", base + "\\CONSOLA\\COM10", Expect::installs,
         base + "\\CONSOLA\\COM10"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg_delete_tree("Software\\Quorvel");
        const auto before = outside();
        const auto result = perform_install(c.text, gzip_member(program), extensions);
        if (c.expect == Expect::installs) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(read_file("\\\\?\\" + c.where + "\\kestrune.exe"), program);
            const auto recorded = reg_value("Software\\Quorvel\\kestrune_studio", "InstallDir");
            ASSERT_TRUE(recorded.has_value());
            EXPECT_EQ(platform::to_utf8(recorded->data), c.where);
            const auto removed = perform_uninstall(extensions, c.text);
            ASSERT_TRUE(removed.has_value()) << removed.error();
            EXPECT_FALSE(exists("\\\\?\\" + c.where + "\\kestrune.exe"));
            EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
            EXPECT_FALSE(exists("\\\\?\\" + c.where)) << "the folders the install made stayed";
        } else if (c.expect == Expect::refused) {
            ASSERT_FALSE(result.has_value()) << "reported as installed";
            EXPECT_TRUE(result.error().message.starts_with("La carpeta de instalación")) << result.error();
            EXPECT_EQ(outside(), before) << "something was made before the folder was refused";
            EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
        } else {
            ASSERT_FALSE(result.has_value()) << "reported as installed";
            // Ends in the system's own text, with its number.
            EXPECT_NE(result.error().message.find("(os error "), std::string::npos) << result.error();
            if (c.error != 0) {
                EXPECT_NE(result.error().message.find(platform::describe(platform::OsError{c.error})), std::string::npos)
                    << result.error();
            }
            EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
        }
        // Nothing else under the scratch folder changed: what the install made, the
        // uninstall took away again (its parents excepted, which a user asked for).
        auto after = outside();
        std::set<std::wstring> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.begin()));
        for (const std::wstring& name : added) {
            EXPECT_EQ(name.find(L"kestrune.exe"), std::wstring::npos) << "left behind: " << platform::to_utf8(name);
        }
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << "something that was there before is gone";
    }
    EXPECT_EQ(read_file(base + "\\testigo.txt"), (Bytes{'a', ' ', 'f', 'i', 'l', 'e', ' ', 'o', 'f', ' ', 't', 'h', 'e',
                                                         ' ', 'u', 's', 'e', 'r', '\'', 's'}));
}

// A folder that depends on the current folder (or drive) could never be found again
// by the uninstall: refused before anything is made.
TEST_F(HostilePaths, RelativeFoldersAreRefused)
{
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(platform::to_utf16(base).c_str()));
    const auto before = outside();
    for (const char* text : {"relativa\\aqui", "\\sin-unidad", "C:sin-barra", ".\\aqui", "C:"}) {
        const auto result = perform_install(text, gzip_member(program), extensions);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_TRUE(result.error().message.starts_with("La carpeta de instalación debe ser una ruta completa")) << result.error();
    }
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(outside(), before);
    EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
}

} // namespace
} // namespace kestrune

// "ESCRITORIO" and "ABRIR APP" against a PowerShell test double placed at the system
// PowerShell path of the prefix, and the sample program as the installed program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/installer_app.h"
#include "ops/command_line.h"
#include "ops/system_operations.h"
#include "platform/shell.h"
#include "platform/shell_link.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// The bytes are kept as they stand, line endings included, so the checks below can tell the
// double's "\n" from the sample program's "\r\n".
std::string read_text(const std::string& path)
{
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Polls every 50 ms until the file holds at least one byte. A file that exists but is still empty
// counts as not there yet. The steady clock keeps the deadline right if the system time is changed
// meanwhile.
bool wait_for_file(const std::string& path, std::chrono::seconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (!read_file(path).empty()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class ShortcutAndLaunch : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. A failed assertion here means the double is
    // not in place, and the tests that read its log mean nothing without it.
    static void SetUpTestSuite()
    {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring folder = std::wstring(system) + L"\\WindowsPowerShell\\v1.0";
        // CreateDirectoryW makes one level per call, so the parent comes first. Both results go
        // unchecked because a folder that already exists also makes the call fail; the asserted
        // copy shows whether the path is usable.
        CreateDirectoryW((std::wstring(system) + L"\\WindowsPowerShell").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        // FALSE lets the copy replace a file left by an earlier run in the same prefix.
        ASSERT_TRUE(CopyFileW(platform::to_utf16(POWERSHELL_DOUBLE).c_str(), (folder + L"\\powershell.exe").c_str(), FALSE));
        // Planted copies where a search would look first: beside the installer (this
        // test program) and in the current folder.
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring beside(self);
        // Only the file name is swapped: "C:\t\tests.exe" becomes "C:\t\powershell.exe".
        beside = beside.substr(0, beside.find_last_of(L"\\/")) + L"\\powershell.exe";
        CopyFileW(platform::to_utf16(PLANTED_POWERSHELL).c_str(), beside.c_str(), FALSE);
        CopyFileW(platform::to_utf16(PLANTED_POWERSHELL).c_str(), L"powershell.exe", FALSE);
    }

    // Each test has a folder named after it, so logs do not mix between tests. The log paths reach
    // the doubles through the environment, so they must be set before an operation starts a
    // process.
    void SetUp() override
    {
        base = scratch_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        CreateDirectoryW(platform::to_utf16(base).c_str(), nullptr);
        log = base + "\\powershell.log";
        planted_log = base + "\\planted.log";
        SetEnvironmentVariableW(L"KESTRUNE_POWERSHELL_LOG", platform::to_utf16(log).c_str());
        SetEnvironmentVariableW(L"KESTRUNE_PLANTED_LOG", platform::to_utf16(planted_log).c_str());
    }

    SystemOperations ops{{}};
    std::string base;
    std::string log;
    std::string planted_log;
};

TEST_F(ShortcutAndLaunch, PowerShellReceivesExactlyTheThreeArguments)
{
    // Each folder strains the quoting in its own way: a space, a straight and a curly apostrophe,
    // a trailing backslash, double quotes, and a backslash right before a quote.
    const std::string folders[] = {
        "C:\\Program Files\\Mis Apps",
        "C:\\Users\\O'Neil\\Apps",
        "C:\\Users\\O\xE2\x80\x99Neil\\Apps",
        "C:\\Apps\\",
        "C:\\Comillas \"dobles\"\\y barra\\",
        "D:\\back\\\"slash",
    };
    std::string expected;
    for (const std::string& folder : folders) {
        // A folder that already ends in a backslash gets no second one: "C:\Apps\" gives
        // "C:\Apps\kestrune.exe".
        const std::string program = folder.ends_with("\\") ? folder + "kestrune.exe" : folder + "\\kestrune.exe";
        // One block per run, so the log must hold six, in the order of the folders. The script
        // comes from shortcut_script itself: this checks that it arrives unaltered, not what it
        // says.
        expected += "argc=3\n-NoProfile\n-Command\n" + shortcut_script(program) + "\n--\n";
        const auto started = std::chrono::steady_clock::now();
        // Whether a shortcut could be saved for a folder that cannot exist (a quote
        // in a name) is not the question here: what PowerShell was handed is.
        (void)ops.create_desktop_shortcut(folder);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60))
            << "a chatty PowerShell stalled the shortcut";
    }
    EXPECT_EQ(read_text(log), expected);
    EXPECT_EQ(read_text(planted_log), "") << "a planted powershell.exe ran";
}

TEST_F(ShortcutAndLaunch, WherePowerShellLeavesNoShortcutTheShellsLinkObjectSavesIt)
{
    // The double runs no script, as a blocked or Constrained Language PowerShell does.
    const auto desktop = platform::desktop_folder();
    ASSERT_TRUE(desktop.has_value());
    const std::string shortcut = *desktop + "\\kestrune.lnk";
    const struct {
        const char* name;
        const char* before; // a shortcut already there, to this target; nullptr: none
    } cases[] = {{"no shortcut yet", nullptr}, {"one to another program", "C:\\windows\\notepad.exe"}};
    // The second case starts with a link that already exists, so finding a file there is not
    // enough: its target must have changed from notepad.exe to the installed program.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(platform::to_utf16(shortcut).c_str());
        if (c.before != nullptr) {
            ASSERT_TRUE(platform::save_shortcut(shortcut, c.before, "C:\\").has_value());
        }
        // The literal is split after \xA1 because a hex escape takes in every hex digit that
        // follows, and the "f" of "fico" is one.
        const std::string folder = base + "\\Dise\xC3\xB1o Gr\xC3\xA1" "fico";
        EXPECT_TRUE(ops.create_desktop_shortcut(folder).has_value());
        EXPECT_EQ(platform::shortcut_target(shortcut).value_or("<none>"), folder + "\\kestrune.exe");
    }
    EXPECT_NE(read_text(log), "") << "PowerShell was not asked first";
    // The desktop lies outside the test's own folder, so the link is removed by hand.
    DeleteFileW(platform::to_utf16(shortcut).c_str());
}

TEST_F(ShortcutAndLaunch, AbrirAppStartsTheInstalledProgramAndReturnsAtOnce)
{
    // The space matters: with an unquoted command line, CreateProcessW could take "Mis" as the end
    // of the program's name.
    const std::string folder = base + "\\Mis Apps";
    CreateDirectoryW(platform::to_utf16(folder).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(platform::to_utf16(SAMPLE_PROGRAM).c_str(), platform::to_utf16(folder + "\\kestrune.exe").c_str(),
                          FALSE));
    const std::string sample_log = base + "\\sample.log";
    SetEnvironmentVariableW(L"KESTRUNE_SAMPLE_LOG", platform::to_utf16(sample_log).c_str());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(ops.launch_installed_program(folder).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the launch waited for the program";
    ASSERT_TRUE(wait_for_file(sample_log, std::chrono::seconds(30))) << "the program did not start";
    EXPECT_EQ(read_text(sample_log), "\"" + folder + "\\kestrune.exe\"\r\n")
        << "the program is started by its full, quoted path with no arguments";
}

TEST_F(ShortcutAndLaunch, AMissingProgramShowsNothingAndTheNextClickTriesAgain)
{
    // The folder exists but is empty, so the error is "file not found" and not "path not found".
    const std::string folder = base + "\\Borrado";
    CreateDirectoryW(platform::to_utf16(folder).c_str(), nullptr);
    const std::string sample_log = base + "\\sample.log";
    SetEnvironmentVariableW(L"KESTRUNE_SAMPLE_LOG", platform::to_utf16(sample_log).c_str());
    // Nothing there: no crash; the outcome names the call that failed, for a log.
    const auto missing = ops.launch_installed_program(folder);
    ASSERT_FALSE(missing.has_value());
    EXPECT_STREQ(missing.error().call, "CreateProcessW");
    EXPECT_EQ(missing.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    // The same folder and the same ops object are used again, so a failure remembered from the
    // first try would show here.
    ASSERT_TRUE(CopyFileW(platform::to_utf16(SAMPLE_PROGRAM).c_str(), platform::to_utf16(folder + "\\kestrune.exe").c_str(),
                          FALSE));
    EXPECT_TRUE(ops.launch_installed_program(folder).has_value());
    EXPECT_TRUE(wait_for_file(sample_log, std::chrono::seconds(30)));
}

} // namespace
} // namespace kestrune

// A run killed at any instant leaves the machine as before or as after, plus only
// leftovers the next run cleans. Each row of the table kills a child process (this
// same program, or the installer copy it left in the install folder) right after its
// Nth wrapped Windows call, for every N the run reaches, then checks what the kill
// left, runs the next install and the next uninstall in this process, and checks that
// they both succeed and that nothing of ours is left.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/installer_app.h"
#include "gzip_fixture.h"
#include "ops/install.h"
#include "ops/uninstall.h"
#include "platform/faults.h"
#include "platform/self_removal.h"
#include "platform/text.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

constexpr const wchar_t* kChildVariable = L"KESTRUNE_CRASH_RUN";
const std::string kEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio";
const std::string kRecord = "Software\\Quorvel\\kestrune_studio";

Bytes version(int which)
{
    return program_like(which == 1 ? 20'000 : 26'000, static_cast<unsigned>(which));
}

// The child's part: "<install|uninstall> <calls> <version> <folder>" in the
// environment; the cleaner an uninstall from the installer copy starts comes back
// here too, with the handoff switch on its command line.
int run_child_if_asked()
{
    const std::wstring line = GetCommandLineW();
    if (const std::size_t at = line.find(L" /HANDOFF="); at != std::wstring::npos) {
        ExitProcess(platform::finish_removal(platform::to_utf8(line.substr(at + 10))) ? 0 : 5);
    }
    wchar_t request[4096];
    const DWORD n = GetEnvironmentVariableW(kChildVariable, request, 4096);
    if (n == 0 || n >= 4096) {
        return 0;
    }
    SetEnvironmentVariableW(kChildVariable, nullptr); // not for the processes it starts
    const std::string text = platform::to_utf8(request);
    char op[16] = {};
    long calls = -1;
    int which = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%15s %ld %d %n", op, &calls, &which, &used) < 3) {
        ExitProcess(2);
    }
    const std::string folder = text.substr(static_cast<std::size_t>(used));
    const std::vector<std::string> extensions = default_file_extensions();
    if (calls >= 0) {
        platform::crash_after(calls);
    }
    const Outcome outcome = std::string(op) == "install" ? perform_install(folder, gzip_member(version(which)), extensions)
                                                        : perform_uninstall(extensions, "");
    platform::remove_after_exit();
    ExitProcess(outcome ? 0 : 1);
}
const int g_child = run_child_if_asked();

std::string own_path()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return platform::to_utf8(path);
}

// Runs `program` as a child with the request; gives its exit code.
DWORD run_child(const std::string& program, const std::string& request)
{
    SetEnvironmentVariableW(kChildVariable, platform::to_utf16(request).c_str());
    std::wstring command = L"\"" + platform::to_utf16(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Starting the child is not what is tested: under a loaded Wine it now and then
    // fails once with an internal error, so it is tried again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && started == FALSE; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        started = CreateProcessW(platform::to_utf16(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &info);
    }
    SetEnvironmentVariableW(kChildVariable, nullptr);
    if (!started) {
        ADD_FAILURE() << "could not start " << program << ": error " << GetLastError();
        return 1000;
    }
    WaitForSingleObject(info.hProcess, 60'000);
    DWORD code = 1000;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// Every file or folder whose name holds "kestrune" under `root`, recursively.
void ours_under(const std::string& root, std::vector<std::string>& found)
{
    walk_tree(root, [&](const std::string& path, const WIN32_FIND_DATAW& data) {
        const std::string name = platform::to_utf8(data.cFileName);
        if (name.find("kestrune") != std::string::npos || name == "Quorvel") {
            found.push_back(path);
        }
    });
}

// Private folders of stepped-aside installer copies under the temporary folder.
int stepped_aside_folders()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(temp) + L"kestrune-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int n = 0;
    do {
        if (std::wstring_view(data.cFileName).size() == 9 + 32) {
            ++n;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

struct Scenario {
    const char* name;
    bool uninstall;          // the child uninstalls (from the installer copy), else installs version 2
    bool earlier_elsewhere;  // an earlier install in another folder is there first
    bool earlier_here;       // an earlier install in the same folder is there first
};

class Crash : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override
    {
        clear_install_records(extensions);
        reg_delete_tree(kEntry);
        base = scratch_folder(std::string("crash-") + (GetParam().uninstall ? "u" : "i"));
        ASSERT_TRUE(CreateDirectoryW(platform::to_utf16(base).c_str(), nullptr));
    }

    // What the killed run left: never a partial file under a final name, never an
    // entry whose uninstaller is not whole, at any instant (the uninstall's running
    // copy steps out of the folder only once the entry is gone).
    void expect_no_half_state(const std::string& folder, const std::string& where)
    {
        SCOPED_TRACE(where);
        for (const std::string& dir : {folder, other}) {
            const std::string program = dir + "\\kestrune.exe";
            if (exists(program)) {
                const Bytes bytes = read_file(program);
                EXPECT_TRUE(bytes == version(1) || bytes == version(2)) << "a partial program under its name";
            }
            const std::string copy = dir + "\\kestrune_setup.exe";
            if (exists(copy)) {
                EXPECT_EQ(read_file(copy), self) << "a partial installer copy under its name";
            }
        }
        const auto quiet = reg_value(kEntry, "QuietUninstallString");
        if (quiet) {
            const std::string command = platform::to_utf8(quiet->data);
            const std::string uninstaller = command.substr(1, command.find('"', 1) - 1);
            EXPECT_EQ(read_file(uninstaller), self) << "the entry's uninstaller is missing or partial";
        }
    }

    void expect_nothing_left(const std::string& where)
    {
        SCOPED_TRACE(where);
        EXPECT_FALSE(reg_key_exists(kRecord));
        EXPECT_FALSE(reg_key_exists(kEntry));
        EXPECT_FALSE(reg_key_exists("Software\\Classes\\KESTRUNE.STUDIO.File"));
        EXPECT_FALSE(reg_key_exists("Software\\Classes\\.sid"));
        std::vector<std::string> found;
        ours_under(base, found);
        for (const std::string& path : found) {
            ADD_FAILURE() << "left behind: " << path;
        }
        // The cleaner of a finished uninstall may still be on its way out.
        for (int i = 0; i < 100 && stepped_aside_folders() > 0; ++i) {
            Sleep(100);
        }
        EXPECT_EQ(stepped_aside_folders(), 0) << "a stepped-aside installer copy was never cleaned";
    }

    const std::vector<std::string> extensions = default_file_extensions();
    const Bytes self = read_file(own_path());
    std::string base;
    std::string other;
};

TEST_P(Crash, AKillAtEveryCallIsFinishedOrUndoneByTheNextRuns)
{
    const Scenario& s = GetParam();
    int kills = 0;
    for (long calls = 0;; ++calls) {
        const std::string where = std::string(s.name) + ", killed after call " + std::to_string(calls);
        const std::string round = base + "\\r" + std::to_string(calls);
        const std::string folder = round + "\\Quorvel\\kestrune_studio";
        other = round + "\\antes";
        if (s.earlier_here || s.uninstall) {
            const auto earlier = perform_install(folder, gzip_member(version(1)), extensions);
            ASSERT_TRUE(earlier.has_value()) << where << ": " << earlier.error();
        }
        if (s.earlier_elsewhere) {
            const auto earlier = perform_install(other, gzip_member(version(1)), extensions);
            ASSERT_TRUE(earlier.has_value()) << where << ": " << earlier.error();
        }

        const DWORD code = s.uninstall ? run_child(folder + "\\kestrune_setup.exe", "uninstall " + std::to_string(calls) + " 0 -")
                                       : run_child(own_path(), "install " + std::to_string(calls) + " 2 " + folder);
        ASSERT_TRUE(code == platform::kCrashExitCode || code == 0) << where << ": the child ended with " << code;
        expect_no_half_state(folder, where);

        const auto installed = perform_install(folder, gzip_member(version(2)), extensions);
        ASSERT_TRUE(installed.has_value()) << where << ": the next install failed: " << installed.error();
        EXPECT_EQ(read_file(folder + "\\kestrune.exe"), version(2)) << where;
        EXPECT_EQ(read_file(folder + "\\kestrune_setup.exe"), self) << where;
        EXPECT_FALSE(exists(other + "\\kestrune.exe")) << where << ": the earlier install elsewhere stayed";
        const auto removed = perform_uninstall(extensions, "");
        ASSERT_TRUE(removed.has_value()) << where << ": the next uninstall failed: " << removed.error();
        expect_nothing_left(where);
        if (code == 0) {
            break; // the run got to its end: every call before it has been a kill point
        }
        ++kills;
        if (HasFailure()) {
            break;
        }
    }
    std::printf("%s: killed at each of %d calls\n", s.name, kills);
    EXPECT_GT(kills, 20) << "the run makes fewer wrapped calls than expected: are the kills real?";
}

INSTANTIATE_TEST_SUITE_P(Runs, Crash,
                         ::testing::Values(Scenario{"first install", false, false, false},
                                           Scenario{"upgrade", false, false, true},
                                           Scenario{"install elsewhere", false, true, false},
                                           Scenario{"uninstall from its copy", true, false, false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == ' ') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace kestrune

// Every Win32 call the services layer makes is made to fail, at its first and
// later uses, through fault injection: the operation must report the system's text
// for that error (or go on, where failing there is harmless) and leave no handle or
// registry key open behind it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/installer_app.h"
#include "gzip_fixture.h"
#include "ops/install.h"
#include "ops/uninstall.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/text.h"
#include "win_test_support.h"

namespace kestrune {
namespace {

using namespace kestrune::testing;

// The process's open handles (registry keys included). Wine's GetProcessHandleCount
// answers 0, so where it does the handle table is probed value by value: handles
// are small multiples of four.
DWORD open_handles()
{
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) != FALSE && n > 0) {
        return n;
    }
    for (std::uintptr_t value = 4; value < 0x1000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE) {
            ++n;
        }
    }
    return n;
}

// Every call wrapped for fault injection in the services layer.
const char* const kCalls[] = {
    "RegOpenKeyExW",    "RegCreateKeyExW",  "RegSetValueExW",   "RegQueryValueExW", "RegDeleteTreeW",
    "RegDeleteKeyExW",  "RegDeleteValueW",  "RegQueryInfoKeyW", "CreateFileW",      "GetFileInformationByHandle",
    "CreateDirectoryW", "SetFileAttributesW", "FindFirstFileExW", "FindNextFileW",  "RemoveDirectoryW",
    "DeleteFileW",      "WriteFile",        "CreateProcessW",   "PeekNamedPipe",    "ReadFile",
    "CreatePipe",       "GetFileAttributesW", "CopyFileW",
};

struct Scenario {
    const char* name;
    std::function<void()> prepare;       // run before the fault is armed
    std::function<std::string()> run;    // "" on success, else the reported text
};

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        reg_delete_tree("Software\\Quorvel");
        base = scratch_folder("faults");
    }
    std::string base;
    const Bytes program = program_like(70'000, 3); // more than one 8 KiB piece
    const std::vector<std::string> extensions = default_file_extensions();
};

TEST_F(Faults, EveryFailingCallIsReportedAndLeaksNothing)
{
    const Bytes payload = gzip_member(program);
    int round = 0;
    std::string folder;
    const auto fresh_folder = [&] { folder = base + "\\r" + std::to_string(++round) + "\\Quorvel\\kestrune_studio"; };
    const auto text_of = [](const Outcome& o) { return o ? std::string() : o.error(); };

    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string cmd = platform::to_utf8(system) + "\\cmd.exe";

    const std::vector<Scenario> scenarios = {
        {"install", [&] { fresh_folder(); },
         [&] { return text_of(perform_install(folder, payload, extensions)); }},
        {"install over an earlier one", [&] {
             fresh_folder();
             ASSERT_TRUE(perform_install(folder, payload, extensions).has_value());
             write_file(folder + "\\kestrune_studio.exe", "stale");
         },
         [&] { return text_of(perform_install(folder, payload, extensions)); }},
        {"uninstall", [&] {
             fresh_folder();
             ASSERT_TRUE(perform_install(folder, payload, extensions).has_value());
             write_file(folder + "\\datos.txt", "written by the program");
             SetFileAttributesW(platform::to_utf16(folder + "\\datos.txt").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         [&] { return text_of(perform_uninstall(extensions, folder)); }},
        {"run and wait", [] {},
         [&] {
             const auto ran = platform::run_and_wait(cmd, "cmd.exe /c echo hola & echo adios 1>&2");
             return ran ? std::string() : platform::describe(ran.error());
         }},
        {"list and read a folder's files", [&] {
             fresh_folder();
             ASSERT_TRUE(platform::create_directories(folder).has_value());
             write_file(folder + "\\uno.ttf", std::string(3000, 'a'));
             write_file(folder + "\\dos.ttc", "b");
         },
         [&]() -> std::string {
             const auto names = platform::list_folder(folder);
             if (!names) {
                 return platform::describe(names.error());
             }
             for (const std::string& name : *names) {
                 if (const auto bytes = platform::read_file(folder + "\\" + name); !bytes) {
                     return platform::describe(bytes.error());
                 }
             }
             return names->size() == 2 ? std::string() : std::string("listed ") + std::to_string(names->size());
         }},
        {"start detached", [] {},
         [&] {
             const auto ran = platform::start_detached(cmd, "cmd.exe /c exit");
             return ran ? std::string() : platform::describe(ran.error());
         }},
    };

    // The count is real here (the system reports this process's open handles).
    ASSERT_GT(open_handles(), 0U);
    {
        HANDLE extra = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const DWORD with_extra = open_handles();
        CloseHandle(extra);
        ASSERT_EQ(open_handles() + 1, with_extra) << "handle counting does not see a new handle";
    }
    std::set<std::string> reached;
    for (const Scenario& s : scenarios) {
        // Once without a fault, so that what the system caches on first use is there
        // before the counting starts.
        s.prepare();
        ASSERT_EQ(s.run(), "") << s.name << " fails without a fault";
        for (const char* call : kCalls) {
            // Up to the twelfth use: the install record is the tenth key written.
            for (int skip = 0; skip < 12; ++skip) {
                SCOPED_TRACE(std::string(s.name) + ", " + call + " #" + std::to_string(skip + 1));
                s.prepare();
                const DWORD error = std::string(call) == "WriteFile" ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
                const DWORD before = open_handles();
                platform::inject_fault(call, error, skip);
                const std::string text = s.run();
                const bool hit = platform::injected_fault_reached();
                platform::clear_injected_fault();
                EXPECT_EQ(open_handles(), before) << "handles or keys left open";
                if (!hit) {
                    break; // the call is not made this often here
                }
                reached.insert(call);
                // Reported with the system's text: the injected error's, or that of the
                // call whose failure it led to (a folder whose kind cannot be read is
                // reported by CreateDirectoryW's own error); the size check has its
                // own fixed text.
                if (!text.empty()) {
                    EXPECT_TRUE(text.find(platform::describe(platform::OsError{error})) != std::string::npos ||
                                text.find("(os error ") != std::string::npos ||
                                text.starts_with("El binario descomprimido no es válido"))
                        << "reported: " << text;
                }
            }
        }
    }
    for (const char* call : kCalls) {
        EXPECT_TRUE(reached.contains(call)) << call << " was never reached: its failure path is untested";
    }
}

// The failures that must stop an operation do stop it.
TEST_F(Faults, FailuresThatMatterEndTheOperation)
{
    const Bytes payload = gzip_member(program);
    struct Case {
        const char* call;
        DWORD error;
        int skip; // earlier uses that succeed first
    };
    // The file type's nine keys and values come first and fail silently; the tenth
    // of each is the install record, which must not.
    for (const Case c : {Case{"CreateDirectoryW", ERROR_ACCESS_DENIED, 0}, Case{"WriteFile", ERROR_DISK_FULL, 3},
                         Case{"RegCreateKeyExW", ERROR_ACCESS_DENIED, 9},
                         Case{"RegSetValueExW", ERROR_ACCESS_DENIED, 9}}) {
        SCOPED_TRACE(c.call);
        reg_delete_tree("Software\\Quorvel");
        const std::string folder = base + "\\" + c.call;
        platform::inject_fault(c.call, c.error, c.skip);
        const auto result = perform_install(folder, payload, extensions);
        ASSERT_TRUE(platform::injected_fault_reached());
        platform::clear_injected_fault();
        ASSERT_FALSE(result.has_value()) << "reported as installed";
        EXPECT_NE(result.error().find(platform::describe(platform::OsError{c.error})), std::string::npos)
            << result.error();
        if (std::string(c.call) == "WriteFile") {
            EXPECT_FALSE(exists(folder + "\\kestrune.exe")) << "a partial program stayed";
        }
    }
}

} // namespace
} // namespace kestrune

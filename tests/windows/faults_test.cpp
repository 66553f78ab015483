// Every Win32 call the services layer makes is made to fail, at its first and
// later uses, through fault injection: the operation must report the system's text
// for that error (or go on, where failing there is harmless) and leave no handle or
// registry key open behind it.
#include <windows.h>

#include <gtest/gtest.h>

#include "wrapped_calls.h"

#include <algorithm>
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

// Every call the sources wrap for fault injection, read from them at configure time.
const char* const kCalls[] = {KESTRUNE_WRAPPED_CALLS};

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
    const auto text_of = [](const Outcome& o) { return o ? std::string() : o.error().message; };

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
        {"hand this process's handle to a program", [] {},
         [&] {
             const auto self = platform::inheritable_self_handle();
             if (!self) {
                 return platform::describe(self.error());
             }
             void* const handed[] = {self->get()};
             const auto ran = platform::start_handing_over(cmd, "cmd.exe /c exit", handed);
             return ran ? std::string() : platform::describe(ran.error());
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
    // The list read from the sources holds what they are known to wrap.
    for (const std::string known : {"CreateFileW", "RegSetValueExW", "MoveFileExW", "DuplicateHandle"}) {
        ASSERT_TRUE(std::find(std::begin(kCalls), std::end(kCalls), known) != std::end(kCalls)) << known;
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
                // Reported with the system's text: the injected error's, or, for a folder
                // whose kind could not be read, CreateDirectoryW's own (it exists); the
                // size check has its own fixed text.
                if (!text.empty()) {
                    const auto names = [&](DWORD code) {
                        return text.find(platform::describe(platform::OsError{code})) != std::string::npos;
                    };
                    EXPECT_TRUE(names(error) ||
                                (text.starts_with("No se pudo crear la carpeta.") && names(ERROR_ALREADY_EXISTS)) ||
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

// What a user can see of an install: files, the record, the entry and the file type.
struct Seen {
    Bytes program;
    Bytes setup_copy;
    std::vector<std::wstring> names; // every entry of the folder
    std::string record;
    std::string entry;
    std::string command;
    std::string sid;
    bool operator==(const Seen&) const = default;
};

Seen seen(const std::string& folder)
{
    Seen s;
    s.program = read_file(folder + "\\kestrune.exe");
    s.setup_copy = read_file(folder + "\\kestrune_setup.exe");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(platform::to_utf16(folder + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            s.names.emplace_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    s.record = reg_text("Software\\Quorvel\\kestrune_studio", "InstallDir");
    s.entry = reg_text("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio",
                       "QuietUninstallString");
    s.command = reg_text("Software\\Classes\\KESTRUNE.STUDIO.File\\shell\\open\\command", "");
    s.sid = reg_text("Software\\Classes\\.sid", "");
    return s;
}

// A run that fails, at any use of any wrapped call, changes nothing a user can see:
// an upgrade leaves the earlier install exactly as it was, a first install leaves
// no folder and no record, an uninstall leaves everything installed and listed.
// A run that succeeds despite the fault (a step whose failure is harmless) did its
// whole job.
TEST_F(Faults, AFailedRunLeavesEverythingAsItWas)
{
    const Bytes earlier = program_like(50'000, 7);
    const Bytes payload = gzip_member(program);
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    const auto clean = [&] {
        clear_install_records(extensions);
        reg_delete_tree("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio");
        (void)platform::remove_tree(base);
    };
    const auto install_earlier = [&] {
        clean();
        ASSERT_TRUE(perform_install(folder, gzip_member(earlier), extensions).has_value());
    };
    struct Run {
        const char* name;
        std::function<void()> prepare;
        std::function<Outcome()> run;
        std::function<void(const Seen& before)> after_success;
    };
    const std::vector<Run> runs = {
        {"first install", clean, [&] { return perform_install(folder, payload, extensions); },
         [&](const Seen&) {
             EXPECT_EQ(read_file(folder + "\\kestrune.exe"), program);
             EXPECT_EQ(reg_text("Software\\Quorvel\\kestrune_studio", "InstallDir"), folder);
         }},
        {"upgrade", install_earlier, [&] { return perform_install(folder, payload, extensions); },
         [&](const Seen&) {
             EXPECT_EQ(read_file(folder + "\\kestrune.exe"), program);
             EXPECT_FALSE(read_file(folder + "\\kestrune_setup.exe").empty());
         }},
        {"uninstall", install_earlier, [&] { return perform_uninstall(extensions, ""); },
         [&](const Seen&) {
             EXPECT_EQ(reg_text("Software\\Quorvel\\kestrune_studio", "InstallDir"), "<missing>");
             EXPECT_FALSE(exists(folder + "\\kestrune.exe"));
         }},
    };
    const char* const calls[] = {"RegOpenKeyExW",   "RegCreateKeyExW", "RegSetValueExW",  "RegQueryValueExW",
                                 "RegDeleteTreeW",  "RegDeleteValueW", "RegEnumValueW",   "RegEnumKeyExW",
                                 "CreateFileW",     "WriteFile",       "FlushFileBuffers", "CreateDirectoryW",
                                 "MoveFileExW",     "CreateHardLinkW", "CopyFileW",       "DeleteFileW",
                                 "RemoveDirectoryW", "GetFullPathNameW", "CreateMutexW", "CreateToolhelp32Snapshot", "FindFirstFileExW",
                                 "GetFileInformationByHandle", "GetFileAttributesW"};
    int failed_runs = 0;
    for (const Run& r : runs) {
        for (const char* call : calls) {
            r.prepare();
            platform::count_calls(call);
            ASSERT_TRUE(r.run().has_value()) << r.name << " fails without a fault";
            const int uses = platform::counted_calls();
            platform::count_calls(nullptr);
            for (int skip = 0; skip < uses; ++skip) {
                SCOPED_TRACE(std::string(r.name) + ", " + call + " #" + std::to_string(skip + 1) + " of " +
                             std::to_string(uses));
                r.prepare();
                const Seen before = seen(folder);
                const DWORD error = std::string(call) == "WriteFile" ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
                platform::inject_fault(call, error, skip);
                const Outcome outcome = r.run();
                platform::clear_injected_fault();
                if (outcome) {
                    r.after_success(before);
                } else {
                    ++failed_runs;
                    const Seen now = seen(folder);
                    EXPECT_TRUE(now == before) << "a failed run changed what it found: " << outcome.error();
                    EXPECT_EQ(now.names, before.names);
                    EXPECT_EQ(now.record, before.record);
                    EXPECT_EQ(now.entry, before.entry);
                    EXPECT_EQ(now.command, before.command);
                    EXPECT_EQ(now.sid, before.sid);
                    EXPECT_TRUE(now.program == before.program) << "the program changed";
                    EXPECT_TRUE(now.setup_copy == before.setup_copy) << "the installer copy changed";
                    if (std::string(r.name) == "first install") {
                        EXPECT_FALSE(exists(base + "\\Quorvel")) << "a folder the failed install made stayed";
                    }
                }
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
    EXPECT_GT(failed_runs, 50) << "too few faults ended a run for this test to mean anything";
}

} // namespace
} // namespace kestrune

// Every Win32 call the services layer makes is made to fail, at its first and
// later uses, through fault injection: the operation must report the system's text
// for that error (or go on, where failing there is harmless) and leave no handle or
// registry key open behind it.
#include <windows.h>

#include <gtest/gtest.h>

#include "wrapped_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer_app.h"
#include "base/product_files.h"
#include "gzip_fixture.h"
#include "machine_state.h"
#include "ops/install.h"
#include "ops/install_record.h"
#include "ops/journal.h"
#include "ops/uninstall.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/shell_link.h"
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

// `now` with `key` taken back to absent where `reference` has none and `now` has it
// empty (no value, no subkey).
State without_empty_key(const State& reference, State now, const std::string& key)
{
    const std::string line = "key " + key;
    const bool absent = !reference.contains(line);
    const bool empty = now.contains(line) && std::none_of(now.begin(), now.end(), [&](const auto& other) {
        return other.first.starts_with(line + "\\") || other.first.starts_with(line + " value");
    });
    if (absent && empty) {
        now.erase(line);
        if (reference.contains(line + " (absent)")) {
            now[line + " (absent)"] = "key"; // a key dumped on its own
        }
    }
    return now;
}

// A state with the differences a failed run may leave taken back, each with its
// reason. Only one: the maker's own key, "Software\Quorvel", empty. A first install
// makes it for its journal, and once there it is never deleted, by an uninstall
// neither, since the maker's other products share it.
State tolerated(const State& before, State now)
{
    return without_empty_key(before, std::move(now), "Software\\Quorvel");
}

// Whether `call` is one of `calls`.
bool one_of(const std::string& call, std::initializer_list<const char*> calls)
{
    return std::ranges::any_of(calls, [&](const char* c) { return call == c; });
}

// The values a run's journal is made of, as `state` has them.
std::vector<std::string> journal_values(const State& state)
{
    const std::string value = "key Software\\Quorvel\\kestrune_studio value  \"";
    std::vector<std::string> found;
    for (const auto& [what, line] : state) {
        if (what.starts_with(value + "Installing") || what.starts_with(value + "Removing") ||
            what.starts_with(value + "SteppedAside")) {
            found.push_back(what);
        }
    }
    return found;
}

// The same for a run that succeeded despite a fault in `failed`, against the
// fault-free run. Each difference is taken back only after a fault in a call that
// explains it: the same difference after a fault anywhere else is a step the run
// skipped for no reason.
// - The folders it notes as its own for the uninstall to take away may be only the
//   innermost ones, after a failed lookup (CreateFileW, GetFileInformationByHandle).
//   A folder whose lookup failed is never claimed (it may be the user's), nor one
//   outside it, so it stays after an uninstall, empty, rather than a folder of the
//   user's going.
// - The entry's EstimatedSize may count one of the two files only, after a failed
//   read of the other's size (the same calls): a file whose size cannot be read
//   counts nothing in a figure Settings only shows.
// - The record's key may stay, empty, when deleting it is what failed: an uninstall
//   passes over that failure (nothing in the key names the install any more). So may
//   "Software\Classes\Applications", the key Windows keeps every program's entry in,
//   and an extension's key (with its empty OpenWithProgids) whose emptiness could not
//   be read: it is kept rather than risk another program's values in it.
// - A file of a leftover name (the earlier version kept aside, a partial write) may
//   stay, when deleting it is what failed: every run that removes the product's
//   files removes those names too.
// - A value or key of the file type (its own, each extension's, the program's under
//   Applications) may be missing or as it was before the run, never anything else,
//   after a failed file-type write (RegOpenKeyExW, RegCreateKeyExW, RegSetValueExW): a
//   file-type write that fails is passed over, and the install is whole without it.
// - The Start menu entry may be missing, after a failed lookup of the Programs folder
//   or save of the entry: the program works without it, so a Start menu that refuses
//   it does not undo the install. One an uninstall leaves is never taken back.
// Values of the run's journal are none of these: whatever the run leaves of its
// journal, the next run finishes and takes away.
State tolerated_success(const State& before, const State& whole, State now, const std::string& failed)
{
    now = without_empty_key(whole, std::move(now), "Software\\Classes\\Applications");
    for (const auto& [what, line] : State(now)) {
        const std::string classes = "key Software\\Classes\\.";
        if (what.starts_with(classes) && line == "key" && !whole.contains(what)) {
            const auto under = [&](const std::string& other) {
                return other == what || other.starts_with(what + "\\") || other.starts_with(what + " value");
            };
            const bool no_values = std::none_of(now.begin(), now.end(), [&](const auto& other) {
                return under(other.first) && other.first.find(" value ") != std::string::npos;
            });
            if (no_values) {
                std::erase_if(now, [&](const auto& other) { return under(other.first); });
                if (whole.contains(what + " (absent)")) {
                    now[what + " (absent)"] = "key";
                }
            }
        }
    }
    now = without_empty_key(whole, std::move(now), "Software\\Quorvel\\kestrune_studio");
    std::erase_if(now, [&](const auto& line) {
        return !whole.contains(line.first) && std::ranges::any_of(kLeftoverFiles, [&](const char* name) {
                   return line.first.ends_with(std::string("\\") + name);
               });
    });
    const auto file_type = [](const std::string& what) {
        return what.starts_with("key Software\\Classes\\");
    };
    if (one_of(failed, {"RegOpenKeyExW", "RegCreateKeyExW", "RegSetValueExW"})) {
        for (const auto& [what, line] : whole) {
            if (file_type(what) && !now.contains(what)) {
                now[what] = line; // missing
            }
        }
        for (auto line = now.begin(); line != now.end();) {
            const auto expected = whole.find(line->first);
            if (!file_type(line->first)) {
                ++line;
            } else if (line->first.ends_with(" (absent)") &&
                       whole.contains(line->first.substr(0, line->first.size() - std::string(" (absent)").size()))) {
                line = now.erase(line); // the key missing, filled above
            } else {
                const auto earlier = before.find(line->first);
                if (expected != whole.end() && expected->second != line->second && earlier != before.end() &&
                    earlier->second == line->second) {
                    line->second = expected->second; // as it was before the run
                }
                ++line;
            }
        }
    }
    if (one_of(failed, {"SHGetKnownFolderPath", "IPersistFile_Save"})) {
        // An install passes the entry over; an uninstall that cannot find the Programs
        // folder cannot remove it either (it is left pointing into the folder that went).
        // Keeping the removal's journal for it instead would have every later run remove
        // again, a new install in the same folder included.
        const auto entry = now.find("start menu entry");
        if (entry != now.end() && whole.contains(entry->first) &&
            (entry->second == "none" || (failed == "SHGetKnownFolderPath" && whole.at(entry->first) == "none"))) {
            entry->second = whole.at(entry->first);
        }
    }
    const bool lookup_failed = one_of(failed, {"CreateFileW", "GetFileInformationByHandle"});
    const auto bytes_of = [&](const char* name) -> std::uint64_t {
        for (const auto& [what, line] : whole) {
            if (what.ends_with(std::string("\\") + name) && line.starts_with("file of ")) {
                return std::stoull(line.substr(std::string("file of ").size()));
            }
        }
        return 0;
    };
    const auto in_kib = [](std::uint64_t bytes) { return static_cast<unsigned>((bytes + 1023) / 1024); };
    for (const auto& [what, line] : whole) {
        if (lookup_failed && what.ends_with("value  \"EstimatedSize\"") && now.contains(what)) {
            const auto kilobytes = [](const std::string& text) {
                unsigned b0 = 0, b1 = 0, b2 = 0, b3 = 0;
                std::sscanf(text.c_str() + text.find(": ") + 2, "%x %x %x %x", &b0, &b1, &b2, &b3);
                return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
            };
            const unsigned counted = kilobytes(now[what]);
            if (counted == in_kib(bytes_of(kProgramFileName)) || counted == in_kib(bytes_of(kSetupCopyName))) {
                now[what] = line;
            }
        }
    }
    const auto noted = [](const State& state) -> std::optional<std::pair<std::string, std::set<std::string>>> {
        for (const auto& [what, line] : state) {
            if (what.ends_with("value  \"CreatedFolders\"")) {
                std::set<std::string> folders;
                const auto start = line.find(": \"");
                std::istringstream parts(line.substr(start + 3));
                for (std::string folder; std::getline(parts, folder, '|');) {
                    if (!folder.empty() && folder != "\"") {
                        folders.insert(folder);
                    }
                }
                return std::pair{what, folders};
            }
        }
        return std::nullopt;
    };
    const auto expected = noted(whole);
    const auto seen = noted(now);
    // A failed lookup ends the walk outwards from the install folder: what is noted
    // then is the fault-free run's list from one folder inwards.
    const auto innermost = [&] {
        if (!seen) {
            return true;
        }
        if (seen->second.empty()) {
            return false;
        }
        const std::string outermost = *std::ranges::min_element(
            seen->second, [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        std::set<std::string> inside;
        for (const std::string& folder : expected->second) {
            if (folder == outermost || folder.starts_with(outermost + "\\")) {
                inside.insert(folder);
            }
        }
        return inside == seen->second;
    };
    if (expected && lookup_failed && innermost()) {
        if (seen) {
            now.erase(seen->first);
        }
        now[expected->first] = whole.at(expected->first);
    }
    return now;
}

// A run that fails, at any use of any wrapped call, changes nothing: an upgrade
// leaves the earlier install exactly as it was, a first install leaves no folder and
// no record, an uninstall leaves everything installed and listed. A run that succeeds
// despite the fault (a step whose failure is harmless) leaves what the same run
// leaves without a fault, every file and key of it.
TEST_F(Faults, AFailedRunLeavesEverythingAsItWas)
{
    const Bytes earlier = program_like(50'000, 7);
    const Bytes payload = gzip_member(program);
    const std::string folder = base + "\\Quorvel\\kestrune_studio";
    const auto clean = [&] {
        clear_install_records(extensions);
        reg_delete_tree("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio");
        if (const auto programs = platform::programs_folder()) {
            DeleteFileW(platform::to_utf16(*programs + "\\KESTRUNE-STUDIO.lnk").c_str());
        }
        if (const auto desktop = platform::desktop_folder()) {
            DeleteFileW(platform::to_utf16(*desktop + "\\kestrune.lnk").c_str());
        }
        (void)platform::remove_tree(base);
    };
    const auto install_earlier = [&] {
        clean();
        ASSERT_TRUE(perform_install(folder, gzip_member(earlier), extensions).has_value());
        // With the Desktop shortcut the Completed screen saves, as the shell's link
        // object saves it where PowerShell runs no script: the uninstall takes it away.
        const auto desktop = platform::desktop_folder();
        ASSERT_TRUE(desktop.has_value());
        const auto saved = platform::save_shortcut(*desktop + "\\kestrune.lnk", folder + "\\kestrune.exe", folder);
        ASSERT_TRUE(saved.has_value());
    };
    struct Run {
        const char* name;
        std::function<void()> prepare;
        std::function<Outcome()> run;
    };
    const std::vector<Run> runs = {
        {"first install", clean, [&] { return perform_install(folder, payload, extensions); }},
        {"upgrade", install_earlier, [&] { return perform_install(folder, payload, extensions); }},
        {"uninstall", install_earlier, [&] { return perform_uninstall(extensions, ""); }},
    };
    int failed_runs = 0;
    int succeeded_runs = 0;
    int finished_by_next_run = 0;
    std::set<std::string> reached;
    for (const Run& r : runs) {
        // The run once without a fault: what it leaves, and how often it makes each call.
        r.prepare();
        platform::reset_call_tally();
        ASSERT_TRUE(r.run().has_value()) << r.name << " fails without a fault";
        std::map<std::string, int> uses;
        for (const char* call : kCalls) {
            uses[call] = platform::calls_since_reset(call);
        }
        const State whole = state_of(base, extensions);
        EXPECT_TRUE(journal_values(whole).empty())
            << r.name << " without a fault left its journal: " << journal_values(whole).front();
        for (const char* call : kCalls) {
            for (int skip = 0; skip < uses[call]; ++skip) {
                SCOPED_TRACE(std::string(r.name) + ", " + call + " #" + std::to_string(skip + 1) + " of " +
                             std::to_string(uses[call]));
                r.prepare();
                const State before = state_of(base, extensions);
                const DWORD error = std::string(call) == "WriteFile" ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
                platform::inject_fault(call, error, skip);
                const Outcome outcome = r.run();
                const bool hit = platform::injected_fault_reached();
                platform::clear_injected_fault();
                if (!hit) {
                    continue; // the call is made fewer times under this fault's path
                }
                reached.insert(call);
                const State now = state_of(base, extensions);
                if (outcome) {
                    ++succeeded_runs;
                    State settled = now;
                    if (tolerated_success(before, whole, now, call) != whole) {
                        // What another process held at the moment, or a journal value
                        // whose deletion failed, stays noted in the journal, and the next
                        // run finishes it and takes the journal away: as the next run does.
                        if (const auto removal = InstallRecord::removal_journal()) {
                            finish_interrupted_removal(*removal, extensions);
                        }
                        if (const auto install = InstallRecord::install_journal()) {
                            finish_interrupted_install(*install, extensions);
                        }
                        settled = state_of(base, extensions);
                        ++finished_by_next_run;
                    }
                    EXPECT_TRUE(tolerated_success(before, whole, settled, call) == whole)
                        << "a run that succeeded left another state than a run without a fault, also once the next "
                           "run finished its journal:"
                        << differences(whole, tolerated_success(before, whole, settled, call))
                        << "\nas the run left it:" << differences(whole, tolerated_success(before, whole, now, call));
                } else {
                    ++failed_runs;
                    EXPECT_TRUE(tolerated(before, now) == before)
                        << "a failed run changed what it found (" << outcome.error()
                        << "):" << differences(before, tolerated(before, now));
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
    EXPECT_GT(succeeded_runs, 0) << "no fault was harmless: the success branch was never compared";
    EXPECT_GT(finished_by_next_run, 0) << "no run left its journal: what the next run finishes was never compared";
    std::printf("failed runs %d, succeeded runs %d (%d finished by the next run)\n", failed_runs, succeeded_runs,
                finished_by_next_run);
    for (const char* call : {"RegOpenKeyExW", "RegDeleteTreeW", "RegDeleteValueW", "MoveFileExW", "WriteFile"}) {
        EXPECT_TRUE(reached.contains(call)) << call << " was never failed in these runs";
    }
}

} // namespace
} // namespace kestrune

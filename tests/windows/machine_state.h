#pragma once
// What a run may change on the machine, whole, as lines: for the tests that compare
// the machine before and after a run, or after two runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/shell_link.h"
#include "win_test_support.h"

namespace kestrune::testing {

// Everything an install or an uninstall may change, whole: each folder and file
// under the test's folder (bytes included), the Start menu entry and the Desktop
// shortcut and where they point, and every key the runs write, dumped with all its
// values and subkeys. Lines keyed by what they describe, so that two states are
// compared and told apart line by line.
using State = std::map<std::string, std::string>;

inline void add_files(State& state, const std::string& folder, const std::string& shown)
{
    walk_tree(folder, [&](const std::string& path, const WIN32_FIND_DATAW& data) {
        const std::string name = shown + path.substr(folder.size());
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            state[name] = "folder";
            return;
        }
        const std::vector<unsigned char> bytes = read_file(path);
        std::uint64_t hash = 14695981039346656037ULL;
        for (const unsigned char b : bytes) {
            hash = (hash ^ b) * 1099511628211ULL;
        }
        state[name] = "file of " + std::to_string(bytes.size()) + " bytes, fnv " + std::to_string(hash) +
                      ", attributes " + std::to_string(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    });
}

// A shortcut as a line: none, the program it starts, or unreadable.
inline std::string shortcut_line(const std::string& link)
{
    const auto target = platform::shortcut_target(link);
    return !exists(link) ? "none" : target ? "to " + *target : "unreadable";
}

inline State state_of(const std::string& base, const std::vector<std::string>& extensions)
{
    State state;
    add_files(state, base, "<base>");
    if (const auto programs = platform::programs_folder()) {
        state["start menu entry"] = shortcut_line(*programs + "\\KESTRUNE-STUDIO.lnk");
    } else {
        ADD_FAILURE() << "the Programs folder cannot be found";
    }
    if (const auto desktop = platform::desktop_folder()) {
        state["desktop shortcut"] = shortcut_line(*desktop + "\\kestrune.lnk");
    } else {
        ADD_FAILURE() << "the Desktop folder cannot be found";
    }
    std::vector<std::string> keys = {"Software\\Quorvel",
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio",
                                     "Software\\Classes\\KESTRUNE.STUDIO.File", "Software\\Classes\\Applications"};
    for (const std::string& e : extensions) {
        keys.push_back("Software\\Classes\\" + e);
    }
    for (const std::string& key : keys) {
        std::istringstream lines(reg_dump(key));
        std::string line;
        std::string current;
        while (std::getline(lines, line)) {
            if (line.starts_with("  ")) {
                state["key " + current + " value" + line.substr(0, line.find(" type "))] = line;
            } else {
                current = line;
                state["key " + line] = "key";
            }
        }
    }
    return state;
}

// The lines two states differ in, for a failure's message.
inline std::string differences(const State& expected, const State& now)
{
    std::string out;
    for (const auto& [what, text] : expected) {
        if (const auto found = now.find(what); found == now.end()) {
            out += "\n  gone:    " + what + " = " + text;
        } else if (found->second != text) {
            out += "\n  changed: " + what + " = " + text + " -> " + found->second;
        }
    }
    for (const auto& [what, text] : now) {
        if (!expected.contains(what)) {
            out += "\n  new:     " + what + " = " + text;
        }
    }
    return out;
}

} // namespace kestrune::testing

/*
 * Works out which processes use given files, from data the caller has already gathered.
 * processes_using matches each snapshot image against the files through same_file_path, which
 * resolves both paths as text before comparing them, and then adds the Restart Manager's ids.
 */
#include "platform/program_users.h"

#include <algorithm>

#include "base/ascii.h"
#include "platform/path_rules.h"

namespace kestrune::platform {

namespace {

bool is_separator(char c) noexcept
{
    return c == '\\' || c == '/';
}

// The path in its ordinary form with its components resolved: "\\?\C:\a\.\b" and
// "C:/a//b/" both become "C:\a\b"; "\\?\UNC\s\h\x" becomes "\\s\h\x". The root is
// never left by "..".
std::string resolved(std::string_view path)
{
    std::string text;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && equals_ignoring_ascii_case(rest.substr(0, 3), "unc") && is_separator(rest[3])) {
            text = "\\\\" + std::string(rest.substr(4));
        } else {
            text = std::string(rest);
        }
    } else {
        text = std::string(path);
    }
    std::replace(text.begin(), text.end(), '/', '\\');
    // From here on text must not change, because body and parts are views into it.
    const std::size_t root = root_length(text);
    std::vector<std::string_view> parts;
    const std::string_view body = std::string_view(text).substr(root);
    for (std::size_t at = 0; at <= body.size();) {
        const std::size_t end = std::min(body.find('\\', at), body.size());
        const std::string_view part = body.substr(at, end - at);
        if (part == "..") {
            // With nothing left to remove, ".." is dropped: "C:\..\a" gives "C:\a", and
            // "C:\a\..\b" gives "C:\b".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = text.substr(0, root);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '\\';
        }
        out += parts[i];
    }
    return out;
}

} // namespace

bool same_file_path(std::string_view a, std::string_view b)
{
    // Only the text decides: a short name or a link to the same file does not match.
    return same_windows_path(resolved(a), resolved(b));
}

std::vector<std::uint32_t> processes_using(std::span<const std::string> files, std::span<const ProcessImage> snapshot,
                                           std::span<const std::uint32_t> restart_manager, std::uint32_t own_pid)
{
    std::vector<std::uint32_t> found;
    const auto add = [&](std::uint32_t pid) {
        // A process can match several files or appear in both sources, yet is listed once.
        if (pid != own_pid && std::find(found.begin(), found.end(), pid) == found.end()) {
            found.push_back(pid);
        }
    };
    for (const ProcessImage& process : snapshot) {
        for (const std::string& file : files) {
            if (same_file_path(process.image, file)) {
                add(process.pid);
            }
        }
    }
    // These ids need no path check and follow the snapshot's matches in the result.
    for (const std::uint32_t pid : restart_manager) {
        add(pid);
    }
    return found;
}

} // namespace kestrune::platform

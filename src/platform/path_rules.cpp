/*
 * Judges and cuts Windows paths purely as text, without asking the file system. root_length
 * decides where the root ends; parent_of and folder_text_problem build on it, so the root stays
 * whole while the rest is cut or scanned. names_survive_literal_form does its own root scan on
 * UTF-16 text and hands components to is_reserved_device_name. The view parent_of returns points
 * into the caller's text and must not outlive it.
 */
#include "platform/path_rules.h"

#include <string>

#include "base/ascii.h"

namespace kestrune::platform {

namespace {

bool is_separator(char c) noexcept
{
    return c == '\\' || c == '/';
}

} // namespace

std::size_t root_length(std::string_view path) noexcept
{
    // Gives the index just past server, share and the separator after each: "\\srv\share\dir"
    // scanned from 2 passes "srv\" to 6 and "share\" to 12. A path that ends early gives its own
    // length.
    const auto unc_root = [path](std::size_t start) {
        std::size_t at = start;
        for (int part = 0; part < 2; ++part) { // server, then share
            while (at < path.size() && !is_separator(path[at])) {
                ++at;
            }
            if (at < path.size()) {
                ++at;
            }
        }
        return at;
    };
    // Tested before the plain UNC form, because these prefixes also begin with two separators and
    // would be read as a server named "?" or ".".
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && equals_ignoring_ascii_case(rest.substr(0, 3), "unc") && is_separator(rest[3])) {
            return unc_root(8);
        }
        if (rest.size() >= 2 && rest[1] == ':') {
            // Four characters of prefix and two of drive, plus one for a separator: 7 for
            // "\\?\C:\a", 6 for "\\?\C:".
            return 6 + (rest.size() > 2 && is_separator(rest[2]) ? 1 : 0);
        }
        return 4;
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        return unc_root(2);
    }
    if (path.size() >= 2 && path[1] == ':') {
        return 2 + (path.size() > 2 && is_separator(path[2]) ? 1 : 0);
    }
    return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

std::optional<std::string_view> parent_of(std::string_view path) noexcept
{
    const std::size_t root = root_length(path);
    // Stopping at the root keeps the separator of "C:\", which belongs to the root.
    while (path.size() > root && is_separator(path.back())) {
        path.remove_suffix(1);
    }
    if (path.size() <= root) {
        return std::nullopt;
    }
    const std::size_t last = path.find_last_of("\\/");
    // In "C:\a" the last separator is at 2, inside the root of length 3, so the parent is "C:\"
    // and not "C:". In "C:\a\b" it is at 4, which gives "C:\a".
    if (last == std::string_view::npos || last < root) {
        return path.substr(0, root);
    }
    return path.substr(0, last);
}

FolderTextProblem folder_text_problem(std::string_view folder) noexcept
{
    const std::size_t root = root_length(folder);
    const bool drive_relative = root == 2 && folder[1] == ':';
    const bool rooted_only = root == 1;
    if (root == 0 || drive_relative || rooted_only) {
        return FolderTextProblem::relative;
    }
    std::size_t start = root;
    // A start equal to the size is still valid: it yields one empty name, which is skipped, and
    // then end + 1 ends the loop.
    while (start <= folder.size()) {
        std::size_t end = folder.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = folder.size();
        }
        const std::string_view name = folder.substr(start, end - start);
        if (!name.empty() && name != "." && name != ".." && (name.back() == '.' || name.back() == ' ')) {
            return FolderTextProblem::altered_name;
        }
        start = end + 1;
    }
    return FolderTextProblem::none;
}

bool same_windows_path(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = is_separator(a[i]) ? '\\' : ascii_lower(a[i]);
        const char y = is_separator(b[i]) ? '\\' : ascii_lower(b[i]);
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool is_reserved_device_name(std::wstring_view name) noexcept
{
    // The base name, before any extension and trailing spaces: "nul.txt", "COM1 ".
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    // The longest names, CONIN$ and CONOUT$, have at most 7 characters.
    if (base.size() > 7) {
        return false;
    }
    // Only ASCII letters make up these names: anything else cannot match.
    std::string upper;
    for (const wchar_t c : base) {
        if (c >= L'a' && c <= L'z') {
            upper.push_back(static_cast<char>(c - L'a' + L'A'));
        } else if (c < 0x80) {
            upper.push_back(static_cast<char>(c));
        } else if (upper.size() == 3 && (c == 0x00B9 || c == 0x00B2 || c == 0x00B3)) {
            // Which superscript it was does not matter, since the last test takes any digit from 1
            // to 9. They count only as the fourth character; elsewhere they fall through to the
            // refusal.
            upper.push_back('1'); // COM¹, LPT², ...: devices too
        } else {
            return false;
        }
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$") {
        return true;
    }
    // The exact length keeps "COM10" out, and the digit range keeps "COM0" out.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

bool names_survive_literal_form(std::wstring_view full) noexcept
{
    if (!full.starts_with(L"\\\\?\\")) {
        return false;
    }
    // Components after the root (drive, or UNC server and share).
    std::size_t start = 4;
    // The prefix test above guarantees at least four characters, so this substr cannot throw out
    // of a noexcept function.
    if (full.substr(4, 4) == L"UNC\\") {
        start = 8;
        // Skips server and share: in "\\?\UNC\srv\share\a" start moves from 8 to 12 to 18, where
        // "a" begins.
        for (int part = 0; part < 2 && start < full.size(); ++part) {
            const std::size_t next = full.find(L'\\', start);
            start = next == std::wstring_view::npos ? full.size() : next + 1;
        }
    } else if (full.size() >= 6 && full[5] == L':') {
        // Past the drive and its separator. For a bare "\\?\C:" this lies beyond the end, so the
        // loop does not run and the path is accepted.
        start = 7;
    }
    while (start < full.size()) {
        std::size_t end = full.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = full.size();
        }
        const std::wstring_view component = full.substr(start, end - start);
        if (!component.empty() && component != L"." && component != L".." &&
            (component.back() == L'.' || component.back() == L' ' || is_reserved_device_name(component))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace kestrune::platform

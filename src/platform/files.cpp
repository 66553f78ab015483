#include "platform/files.h"

#include <windows.h>

#include "platform/faults.h"

#include <optional>
#include <string>

#include "platform/text.h"

namespace kestrune::platform {

namespace {

std::unexpected<OsError> last_failure()
{
    return std::unexpected(last_os_error());
}

// The \\?\ form of a path, which lifts the 260-character limit; relative paths
// are made absolute first, and forward slashes become backslashes (the \\?\ form
// takes the path literally).
std::wstring extended_path(std::string_view path)
{
    std::wstring wide = to_utf16(path);
    if (wide.starts_with(L"\\\\?\\")) {
        return wide;
    }
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        return wide;
    }
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(written);
    for (wchar_t& c : full) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (full.starts_with(L"\\\\.\\")) {
        return full;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

bool is_reserved_device_name(std::wstring_view component) noexcept
{
    // The base name, before any extension and trailing spaces: "nul.txt", "COM1 ".
    std::wstring base(component.substr(0, component.find(L'.')));
    while (!base.empty() && base.back() == L' ') {
        base.pop_back();
    }
    for (wchar_t& c : base) {
        c = static_cast<wchar_t>(towupper(c));
    }
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$") {
        return true;
    }
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
        const wchar_t d = base[3];
        return (d >= L'1' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

// The path as the file system calls get it: absolute, in the \\?\ form that lifts
// the 260-character limit. That form also takes every name literally, so what the
// ordinary form would have turned into a device or quietly renamed is refused
// instead: a reserved device name (CON, NUL, COM1, ...) or a name ending in a dot
// or a space, in any component, is ERROR_INVALID_NAME; a path into the device
// namespace (\\.\) too.
std::expected<std::wstring, OsError> system_path(std::string_view path)
{
    const std::wstring full = extended_path(path);
    if (!full.starts_with(L"\\\\?\\")) {
        return std::unexpected(OsError{ERROR_INVALID_NAME});
    }
    // Components after the root (drive or UNC server and share).
    std::size_t start = 4;
    if (full.compare(4, 4, L"UNC\\") == 0) {
        start = 8;
        for (int part = 0; part < 2 && start < full.size(); ++part) {
            const std::size_t next = full.find(L'\\', start);
            start = next == std::wstring::npos ? full.size() : next + 1;
        }
    } else if (full.size() >= 6 && full[5] == L':') {
        start = 7;
    }
    while (start < full.size()) {
        std::size_t end = full.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = full.size();
        }
        const std::wstring_view component(full.data() + start, end - start);
        if (!component.empty() && (component.back() == L'.' || component.back() == L' ' ||
                                   is_reserved_device_name(component))) {
            if (component != L"." && component != L"..") {
                return std::unexpected(OsError{ERROR_INVALID_NAME});
            }
        }
        start = end + 1;
    }
    return full;
}

// Runs a Win32 call that takes a path and answers FALSE on failure, on the system
// form of `path`.
template <typename Call>
std::expected<void, OsError> on_system_path(std::string_view path, Call call)
{
    const auto target = system_path(path);
    if (!target) {
        return std::unexpected(target.error());
    }
    if (call(target->c_str()) == FALSE) {
        return last_failure();
    }
    return {};
}

UniqueFile open_for_attributes(std::string_view path)
{
    const auto target = system_path(path);
    if (!target) {
        SetLastError(target.error().code);
        return UniqueFile(INVALID_HANDLE_VALUE);
    }
    // No access rights asked: attributes only. Backup semantics opens folders too.
    return UniqueFile(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, target->c_str(), /*access: attributes only*/ 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  /*security attributes: default*/ nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  /*template: none*/ nullptr));
}


// What the system knows of a path, read through a handle opened for attributes.
std::expected<BY_HANDLE_FILE_INFORMATION, OsError> file_information(std::string_view path)
{
    const UniqueFile file = open_for_attributes(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || KESTRUNE_CALL(FALSE, GetFileInformationByHandle, file.get(), &info) == FALSE) {
        return last_failure();
    }
    return info;
}

bool is_separator(char c) noexcept
{
    return c == '\\' || c == '/';
}

// How many leading characters of `path` are its root: "C:\", "C:", "\",
// "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\"; 0 for a relative path.
std::size_t root_length(std::string_view path) noexcept
{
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
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
            (rest[2] == 'C' || rest[2] == 'c') && is_separator(rest[3])) {
            return unc_root(8);
        }
        if (rest.size() >= 2 && rest[1] == ':') {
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

// The folder that holds `path`, or nothing when `path` is a root with no parent to
// create. A relative name without a separator has the empty parent.
std::optional<std::string_view> parent_of(std::string_view path)
{
    const std::size_t root = root_length(path);
    while (path.size() > root && is_separator(path.back())) {
        path.remove_suffix(1);
    }
    if (path.size() <= root) {
        return std::nullopt;
    }
    const std::size_t last = path.find_last_of("\\/");
    if (last == std::string_view::npos || last < root) {
        return path.substr(0, root);
    }
    return path.substr(0, last);
}

std::expected<void, OsError> create_one(std::string_view path)
{
    return on_system_path(path, [](const wchar_t* target) {
        return KESTRUNE_CALL(FALSE, CreateDirectoryW, target, /*security attributes: default*/ nullptr);
    });
}

bool vanished(DWORD error) noexcept
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes one entry whose attributes are known; folders are emptied first.
std::expected<void, OsError> remove_entry(const std::wstring& path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        KESTRUNE_CALL(FALSE, SetFileAttributesW, path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (folder && !link) {
        WIN32_FIND_DATAW entry{};
        const HANDLE found = KESTRUNE_CALL(INVALID_HANDLE_VALUE, FindFirstFileExW, (path + L"\\*").c_str(), FindExInfoBasic, &entry,
                                              FindExSearchNameMatch, /*filter*/ nullptr, 0);
        if (found == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (vanished(error)) {
                return {};
            }
            return std::unexpected(OsError{error});
        }
        struct FindClose_ {
            HANDLE h;
            ~FindClose_() { FindClose(h); }
        } closer{found};
        do {
            const std::wstring_view name(entry.cFileName);
            if (name == L"." || name == L"..") {
                continue;
            }
            if (auto removed = remove_entry(path + L"\\" + entry.cFileName, entry.dwFileAttributes); !removed) {
                return removed;
            }
        } while (KESTRUNE_CALL(FALSE, FindNextFileW, found, &entry) != FALSE);
        const DWORD end = GetLastError();
        if (end != ERROR_NO_MORE_FILES) {
            return std::unexpected(OsError{end});
        }
    }
    // A link to a folder is itself a folder entry: RemoveDirectoryW takes the link
    // away and leaves its target alone.
    const BOOL ok = folder ? KESTRUNE_CALL(FALSE, RemoveDirectoryW, path.c_str()) : KESTRUNE_CALL(FALSE, DeleteFileW, path.c_str());
    if (ok == FALSE) {
        const DWORD error = GetLastError();
        if (!vanished(error)) {
            return std::unexpected(OsError{error});
        }
    }
    return {};
}

} // namespace

bool is_directory(std::string_view path)
{
    const auto info = file_information(path);
    return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<void, OsError> require_directory(std::string_view path)
{
    const auto info = file_information(path);
    if (!info) {
        return std::unexpected(info.error());
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(OsError{ERROR_DIRECTORY});
    }
    return {};
}

std::expected<void, OsError> remove_tree(std::string_view path)
{
    const std::wstring full = extended_path(path);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_failure();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(OsError{ERROR_DIRECTORY});
    }
    return remove_entry(full, attributes);
}

std::expected<void, OsError> remove_empty_directory(std::string_view path)
{
    return on_system_path(path, [](const wchar_t* target) { return KESTRUNE_CALL(FALSE, RemoveDirectoryW, target); });
}

bool path_exists(std::string_view path)
{
    return file_information(path).has_value();
}

std::expected<std::uint64_t, OsError> file_size(std::string_view path)
{
    const auto info = file_information(path);
    if (!info) {
        return std::unexpected(info.error());
    }
    return (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
}

std::expected<void, OsError> create_directories(std::string_view path)
{
    if (path.empty()) {
        return {};
    }
    auto created = create_one(path);
    if (created) {
        return {};
    }
    if (created.error().code != ERROR_PATH_NOT_FOUND && created.error().code != ERROR_FILE_NOT_FOUND) {
        // Already there as a folder is success; a file of that name, or any other
        // failure, is reported.
        if (is_directory(path)) {
            return {};
        }
        return created;
    }
    const auto parent = parent_of(path);
    if (!parent) {
        return created;
    }
    if (auto made = create_directories(*parent); !made) {
        return made;
    }
    created = create_one(path);
    if (created || is_directory(path)) {
        return {};
    }
    return created;
}

std::expected<void, OsError> delete_file(std::string_view path)
{
    return on_system_path(path, [](const wchar_t* target) { return KESTRUNE_CALL(FALSE, DeleteFileW, target); });
}

std::expected<OutputFile, OsError> OutputFile::create_or_truncate(std::string_view path)
{
    const auto target = system_path(path);
    if (!target) {
        return std::unexpected(target.error());
    }
    UniqueFile file(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, target->c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                /*security attributes: default*/ nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                /*template: none*/ nullptr));
    if (!file) {
        return last_failure();
    }
    return OutputFile(std::move(file));
}

std::expected<void, OsError> OutputFile::write(std::span<const unsigned char> bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (KESTRUNE_CALL(FALSE, WriteFile, file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, /*overlapped*/ nullptr) ==
            FALSE) {
            return last_failure();
        }
        if (written == 0) {
            return std::unexpected(OsError{ERROR_WRITE_FAULT});
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

} // namespace kestrune::platform

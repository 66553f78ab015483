#include "platform/system_path.h"

#include <windows.h>

#include "platform/faults.h"
#include "platform/path_rules.h"
#include "platform/text.h"

namespace kestrune::platform {

namespace {

// The \\?\ form of a path; relative paths are made absolute first, and forward
// slashes become backslashes (the \\?\ form takes the path literally).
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
        // The two leading backslashes give way to the prefix: \\server\share becomes
        // \\?\UNC\server\share.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

} // namespace

std::expected<std::string, OsError> full_path_name(std::string_view path)
{
    std::wstring wide = to_utf16(path);
    if (wide.starts_with(L"\\\\?\\UNC\\") || wide.starts_with(L"\\\\?\\unc\\")) {
        // The prefix is eight characters long, so \\?\UNC\server\share becomes \\server\share.
        wide = L"\\\\" + wide.substr(8);
    } else if (wide.starts_with(L"\\\\?\\")) {
        wide = wide.substr(4);
    }
    const DWORD n = KESTRUNE_CALL(0, GetFullPathNameW, wide.c_str(), 0, /*buffer: size only*/ nullptr,
                                  /*file part: not needed*/ nullptr);
    if (n == 0) {
        return last_failure("GetFullPathNameW");
    }
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), /*file part: not needed*/ nullptr);
    // n counts the terminating null and a successful second call does not, so success is always
    // below n.
    if (written == 0 || written >= n) {
        return last_failure("GetFullPathNameW");
    }
    full.resize(written);
    std::string out = to_utf8(full);
    while (out.size() > root_length(out) && (out.back() == '\\' || out.back() == '/')) {
        out.pop_back();
    }
    return out;
}

std::expected<std::wstring, OsError> system_path(std::string_view path)
{
    std::wstring full = extended_path(path);
    if (!names_survive_literal_form(full)) {
        return std::unexpected(OsError{ERROR_INVALID_NAME, "system_path"});
    }
    return full;
}

} // namespace kestrune::platform

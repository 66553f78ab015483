/*
 * Reads one environment variable as UTF-8, growing the buffer until the value fits and refusing
 * text that could not be converted faithfully.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/text.h"

namespace kestrune::platform {

namespace {

bool valid_utf16(std::wstring_view text) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> environment_variable(std::string_view name)
{
    const std::wstring wide_name = to_utf16(name);
    std::wstring value(256, L'\0');
    for (;;) {
        // An empty variable also returns 0, possibly without touching the last error, so a stale
        // code could pass for "not found".
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        // On success n leaves out the NUL: 255 characters fit the first buffer, while 256 give n =
        // 257 and another round.
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n); // n counts the terminating NUL when the buffer was too small
    }
    if (!valid_utf16(value)) {
        return std::nullopt;
    }
    return to_utf8(value);
}

} // namespace kestrune::platform

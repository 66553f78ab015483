#include "platform/os_error.h"

#include <windows.h>

#include <cwctype>

#include "platform/text.h"

namespace kestrune::platform {

std::string describe(OsError error)
{
    wchar_t buffer[2048];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, /*source: system table*/ nullptr,
                                   error.code, /*language: default*/ 0, buffer, static_cast<DWORD>(std::size(buffer)),
                                   /*arguments: none*/ nullptr);
    if (n == 0) {
        // Read before any string is built, since an allocation could overwrite the thread's last
        // error.
        const DWORD format_error = GetLastError();
        return "OS Error " + std::to_string(error.code) + " (FormatMessageW() returned error " +
               std::to_string(format_error) + ")";
    }
    std::wstring_view message(buffer, n);
    // System messages usually end in a line break, which would split the text from the code
    // appended below.
    while (!message.empty() && std::iswspace(static_cast<wint_t>(message.back()))) {
        message.remove_suffix(1);
    }
    return to_utf8(message) + " (os error " + std::to_string(error.code) + ")";
}

OsError last_os_error(const char* call) noexcept
{
    // Must run right after the failing call, as another API call in between can replace the value.
    return OsError{GetLastError(), call};
}

std::unexpected<OsError> last_failure(const char* call) noexcept
{
    return std::unexpected(last_os_error(call));
}

bool is_absent(OsError error) noexcept
{
    return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND;
}

bool is_wrong_type(OsError error) noexcept
{
    return error.code == ERROR_BAD_FILE_TYPE;
}

bool is_timeout(OsError error) noexcept
{
    return error.code == ERROR_TIMEOUT;
}

bool is_not_a_folder(OsError error) noexcept
{
    return error.code == ERROR_DIRECTORY;
}

} // namespace kestrune::platform

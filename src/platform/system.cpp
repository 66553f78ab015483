#include "platform/system.h"

#include <windows.h>

#include <cstdio>

#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/self_removal.h"
#include "platform/text.h"

namespace kestrune::platform {

std::uint64_t precise_file_time() noexcept
{
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::optional<bool> apps_use_light_theme()
{
    const auto key = RegistryKey::current_user().open_for_reading(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
    if (!key) {
        return std::nullopt;
    }
    const auto value = key->read_dword("AppsUseLightTheme");
    if (!value) {
        return std::nullopt;
    }
    // Any value other than 0 counts as light.
    return *value != 0;
}

std::string local_time_stamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay), static_cast<unsigned>(now.wHour),
                  static_cast<unsigned>(now.wMinute), static_cast<unsigned>(now.wSecond));
    return stamp;
}

std::optional<std::string> temporary_folder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) {
        return std::nullopt;
    }
    // "C:\Temp\" as the folder's name; a root ("C:\", a share's) keeps its separator.
    const std::string text = to_utf8(std::wstring_view(buffer, n));
    std::string_view path = text;
    while (path.size() > root_length(path) && (path.back() == '\\' || path.back() == '/')) {
        path.remove_suffix(1);
    }
    return std::string(path);
}

void exit_process(unsigned code) noexcept
{
    // Has to come first, since ExitProcess does not return.
    remove_after_exit();
    ExitProcess(code);
}

} // namespace kestrune::platform

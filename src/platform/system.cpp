/*
 * Asks Windows for the time and the light or dark theme setting, and ends the process; the
 * functions share no state.
 */
#include "platform/system.h"

#include <windows.h>

#include "platform/registry.h"
#include "platform/self_removal.h"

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

void exit_process(unsigned code) noexcept
{
    // Has to come first, since ExitProcess does not return.
    remove_after_exit();
    ExitProcess(code);
}

} // namespace kestrune::platform

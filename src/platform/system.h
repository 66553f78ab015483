#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::platform {

// 100-nanosecond ticks since 1601-01-01 UTC (GetSystemTimePreciseAsFileTime).
[[nodiscard]] std::uint64_t precise_file_time() noexcept;

// The user's "AppsUseLightTheme" setting, under HKCU's
// Software\Microsoft\Windows\CurrentVersion\Themes\Personalize: true for light (1),
// false for dark (0), nothing when the system records none (older Windows) or not
// as a DWORD.
[[nodiscard]] std::optional<bool> apps_use_light_theme();

// The local time of day as "2027-01-04 21:34:31" (GetLocalTime), for the lines of a log.
[[nodiscard]] std::string local_time_stamp();

// The user's temporary folder (GetTempPathW), without a trailing separator but for
// a drive's root; nothing when the system gives none.
[[nodiscard]] std::optional<std::string> temporary_folder();

// Ends the process at once with `code`: no further frame, nothing saved.
[[noreturn]] void exit_process(unsigned code) noexcept;

} // namespace kestrune::platform

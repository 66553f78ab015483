#pragma once
#include <cstdint>

namespace kestrune::platform {

// 100-nanosecond ticks since 1601-01-01 UTC (GetSystemTimePreciseAsFileTime).
[[nodiscard]] std::uint64_t precise_file_time() noexcept;

// Ends the process at once with `code`: no further frame, nothing saved.
[[noreturn]] void exit_process(unsigned code) noexcept;

} // namespace kestrune::platform

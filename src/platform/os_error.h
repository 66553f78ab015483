#pragma once
#include <cstdint>
#include <string>

namespace kestrune::platform {

// A failed system call: its Windows error code.
struct OsError {
    std::uint32_t code = 0;
    friend bool operator==(const OsError&, const OsError&) = default;
};

// The system's message for the code, trailing white space removed, then
// " (os error N)"; when FormatMessageW itself fails with M:
// "OS Error N (FormatMessageW() returned error M)".
[[nodiscard]] std::string describe(OsError error);

// The calling thread's last error.
[[nodiscard]] OsError last_os_error() noexcept;

} // namespace kestrune::platform

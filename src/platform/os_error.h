#pragma once
#include <expected>
#include <string>

#include "base/os_error.h"

namespace kestrune::platform {

using kestrune::OsError;

// The system's message for the code, trailing white space removed, then
// " (os error N)"; when FormatMessageW itself fails with M:
// "OS Error N (FormatMessageW() returned error M)". The call's name is for logs and
// is not part of what the user reads.
[[nodiscard]] std::string describe(OsError error);

// What the operations tell apart, so that no layer above this one tests codes:
// the thing named is not there (no such file, folder or registry key or value);
// a wait ran out; a path names a file where a folder was expected.
[[nodiscard]] bool is_absent(OsError error) noexcept;
[[nodiscard]] bool is_timeout(OsError error) noexcept;
[[nodiscard]] bool is_not_a_folder(OsError error) noexcept;
// A registry value there, but not of the type asked for.
[[nodiscard]] bool is_wrong_type(OsError error) noexcept;

// The calling thread's last error, as the failure of `call`.
[[nodiscard]] OsError last_os_error(const char* call) noexcept;
[[nodiscard]] std::unexpected<OsError> last_failure(const char* call) noexcept;

} // namespace kestrune::platform

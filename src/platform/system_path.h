#pragma once
// The form every file-system call of ours gets its path in.
#include <expected>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace kestrune::platform {

// The path as the file-system calls get it: absolute, in the \\?\ form that lifts
// the 260-character limit, separators turned to backslashes. That form also takes
// every name literally, so what the ordinary form would have turned into a device
// or quietly renamed is refused instead: a reserved device name (CON, NUL, COM1, ...)
// or a name ending in a dot or a space, in any component, is ERROR_INVALID_NAME; a
// path into the device namespace (\\.\) too.
[[nodiscard]] std::expected<std::wstring, OsError> system_path(std::string_view path);

// The one form a folder is kept and compared in (GetFullPathNameW): absolute, "."
// and ".." resolved, doubled separators joined, forward slashes turned, a \\?\ or
// \\?\UNC\ prefix taken off, no trailing separator past the root.
[[nodiscard]] std::expected<std::string, OsError> full_path_name(std::string_view path);

} // namespace kestrune::platform

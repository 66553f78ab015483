#pragma once
// What the Windows shell keeps for the user: the Desktop folder, the file-type
// view Explorer caches, and this program's own file.
#include <expected>
#include <string>

#include "platform/os_error.h"

namespace kestrune::platform {

// The user's Desktop known folder, wherever it has been moved (OneDrive's folder
// backup moves it on many machines).
[[nodiscard]] std::expected<std::string, OsError> desktop_folder();

// The user's own Programs folder of the Start menu (FOLDERID_Programs), where Start
// and Search find desktop programs.
[[nodiscard]] std::expected<std::string, OsError> programs_folder();

// Tells the shell that file types changed, so Explorer shows the new icon and
// opener at once (SHChangeNotify with SHCNE_ASSOCCHANGED).
void notify_associations_changed() noexcept;

// The full path of the running executable.
[[nodiscard]] std::expected<std::string, OsError> own_executable_path();

// Today's local date as yyyymmdd.
[[nodiscard]] std::string local_date_yyyymmdd();

} // namespace kestrune::platform

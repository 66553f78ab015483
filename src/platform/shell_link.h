#pragma once
// Shortcuts (.lnk files) made and read through the shell's own link object, as
// Explorer makes them: no script host, no PowerShell.
#include <expected>
#include <string>

#include "platform/os_error.h"

namespace kestrune::platform {

// Saves a shortcut at `link` (replacing one there) that starts `target` in
// `working_folder`, showing the target's first icon, and tells the shell of it.
[[nodiscard]] std::expected<void, OsError> save_shortcut(const std::string& link, const std::string& target,
                                                         const std::string& working_folder);

// The program a shortcut starts, as saved in it.
[[nodiscard]] std::expected<std::string, OsError> shortcut_target(const std::string& link);

// Deletes a shortcut and tells the shell it is gone.
[[nodiscard]] std::expected<void, OsError> delete_shortcut(const std::string& link);

} // namespace kestrune::platform

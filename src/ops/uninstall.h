#pragma once
// Removing what an install left: the file type, the program (and the product's own
// folder), the install record and the desktop shortcut, never a user's own files.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

// The uninstall of the recorded folder, exactly as stored, else of `install_dir`
// trimmed; `recorded_dir` is the install record as the caller read it.
[[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                        const std::optional<std::string>& recorded_dir, std::string_view install_dir);

// The same, reading the install record first.
[[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions, std::string_view install_dir);

} // namespace kestrune

#pragma once
// Removing what an install left: the file type, the program (and the product's own
// folder), the install record and the desktop shortcut, never a user's own files.
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

[[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions, std::string_view install_dir);

// Deletes the install record key; "Software\Quorvel" itself always stays.
void delete_install_record();

} // namespace kestrune

#pragma once
#include <optional>
#include <string>

namespace kestrune::platform {

// The native folder picker (IFileOpenDialog with FOS_PICKFOLDERS), with no title,
// starting folder, filter or owner of the program's own. Blocks until it closes;
// gives the chosen folder's full path, or nothing when cancelled or unavailable.
[[nodiscard]] std::optional<std::string> pick_folder();

} // namespace kestrune::platform

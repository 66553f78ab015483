#pragma once
// The program's entry in the Start menu: a shortcut at the root of the user's
// Programs folder, which Start lists and Search finds.
#include <expected>
#include <string_view>

#include "ops/install_folder.h"
#include "platform/os_error.h"

namespace kestrune {

// Saves (or updates, at the same path) the entry for the program installed in `folder`.
[[nodiscard]] std::expected<void, platform::OsError> save_start_menu_entry(const InstallFolder& folder);

// Removes the entry while it still starts a program in `folder`: one the user
// pointed elsewhere, or another install's, stays. False when an entry of `folder`
// is there and could not be deleted.
[[nodiscard]] bool remove_start_menu_entry(std::string_view folder);

} // namespace kestrune

#pragma once
// The program's entry in Settings > Apps (and Programs and Features): a per-user key
// under the system's Uninstall list, and the copy of the installer it starts.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/product.h"
#include "base/product_files.h"
#include "platform/os_error.h"

namespace kestrune {

inline constexpr const char* kInstalledAppsKey = product::kInstalledAppsKey;
inline constexpr const char* kDisplayName = product::kDisplayName;
inline constexpr const char* kDisplayVersion = product::kVersion;
inline constexpr const char* kPublisher = product::kPublisher;

// Lists the program, whose installer copy is already in the folder.
[[nodiscard]] std::expected<void, platform::OsError> list_installed_app(std::string_view folder,
                                                                        std::string_view program_path);

// The version the entry names: nothing when no entry is there, "" when its version
// cannot be read.
[[nodiscard]] std::optional<std::string> installed_version();

// Takes the entry away; an entry that is not there is success.
[[nodiscard]] std::expected<void, platform::OsError> unlist_installed_app();

} // namespace kestrune

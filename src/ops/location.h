#pragma once
// Where the program is installed: the recorded folder of an earlier install, else
// the local application-data folder, else a fixed fallback.
#include <optional>
#include <string>

#include "base/product.h"
#include "platform/os_error.h"

namespace kestrune {

inline constexpr const char* kFallbackInstallDir = product::kFallbackInstallDir;

// "InstallDir" of the install record, exactly as stored; nothing when the key or
// the value is missing or the value is not text.
[[nodiscard]] std::optional<std::string> read_recorded_install_dir();

// The recorded folder, else LOCALAPPDATA\Quorvel\kestrune_studio, else the fallback.
[[nodiscard]] std::string propose_install_dir();

} // namespace kestrune

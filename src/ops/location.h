#pragma once
// Where the program is installed: the recorded folder of an earlier install, else
// the local application-data folder, else a fixed fallback.
#include <optional>
#include <string>

#include "base/product.h"
#include "platform/os_error.h"

namespace kestrune {

inline constexpr const char* kInstallRecordKey = product::kInstallRecordKey;
inline constexpr const char* kInstallDirValue = "InstallDir";
inline constexpr const char* kFallbackInstallDir = product::kFallbackInstallDir;

// "InstallDir" of the install record, exactly as stored; nothing when the key or
// the value is missing or the value is not text.
[[nodiscard]] std::optional<std::string> read_recorded_install_dir();

// The install record as the uninstall must judge it: no record, a folder text, or
// the error of a record that is there but cannot be read as text (damaged, or not
// readable now), which is never taken for "no install".
struct RecordedDir {
    std::optional<std::string> folder;
    std::optional<platform::OsError> unreadable;
};
[[nodiscard]] RecordedDir inspect_install_record();

// The recorded folder, else LOCALAPPDATA\Quorvel\kestrune_studio, else the fallback.
[[nodiscard]] std::string propose_install_dir();

// Deletes the install record's key when nothing is left in it (a first install
// undone, an uninstall done); the publisher's key always stays.
void forget_record_key_when_empty();

} // namespace kestrune

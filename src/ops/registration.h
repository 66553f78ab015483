#pragma once
// The install's records in the current user's registry: the file type for the
// program's extensions and the install record that holds the folder.
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

inline constexpr const char* kClassesKey = "Software\\Classes";
inline constexpr const char* kFileTypeName = "KESTRUNE.STUDIO.File";
inline constexpr const char* kFileTypeDescription = "Archivo KESTRUNE-STUDIO";
// What "Open with" lists the program by (its name and the types it opens), under
// the user's Classes.
inline constexpr const char* kApplicationsKey = "Applications";
inline constexpr const char* kApplicationKey = "Applications\\kestrune.exe";
inline constexpr const char* kOpenWithList = "OpenWithProgids";

// Writes the file type, its icon, its place in each extension's "Open with" list and
// the program's own entry there (failures ignored), and then the install record (its
// failure is returned as the Spanish message).
[[nodiscard]] Outcome register_install(std::string_view trimmed_dir, std::string_view program_path,
                                       std::span<const std::string> file_extensions);

} // namespace kestrune

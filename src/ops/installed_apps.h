#pragma once
// The program's entry in Settings > Apps (and Programs and Features): a per-user key
// under the system's Uninstall list, and the copy of the installer it starts.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr const char* kInstalledAppsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel.kestrune_studio";
inline constexpr const char* kSetupCopyName = "kestrune_setup.exe";
inline constexpr const char* kDisplayName = "KESTRUNE-STUDIO";
inline constexpr const char* kDisplayVersion = "1.0.10";
inline constexpr const char* kPublisher = "Quorvel";

// Keeps a copy of the running installer in the install folder and lists the
// program; best effort: without the copy no entry is written (it could only point
// at nothing), and a half-written entry is taken away again.
void list_installed_app(std::string_view folder, std::string_view program_path);

// Takes the entry away.
void unlist_installed_app();

} // namespace kestrune

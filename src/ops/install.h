#pragma once
// The whole install: folder, stale file, streaming unpack, size check, records.
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

inline constexpr const char* kProgramFileName = "kestrune.exe";
inline constexpr const char* kStaleProgramFileName = "kestrune_studio.exe";
inline constexpr std::uint64_t kSmallestProgram = 1024;

// Installs the program carried in `payload` (one gzip member) into the trimmed
// `install_dir` and records it; gives the Spanish message of the first failing step.
[[nodiscard]] Outcome perform_install(std::string_view install_dir, std::span<const unsigned char> payload,
                                      std::span<const std::string> file_extensions);

} // namespace kestrune

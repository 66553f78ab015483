#pragma once
// Which running processes use the files a run is about to replace or remove: the
// rule alone, portable, so the native tests decide it with made-up process lists.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

struct ProcessImage {
    std::uint32_t pid = 0;
    std::string image; // the full path of its program file, as the system reports it
};

// Whether two absolute paths name the same file: the \\?\ forms and the ordinary
// ones alike, either separator, "." and ".." resolved, repeated separators as one,
// ASCII letters in any case (as Windows compares the names of its volumes' files).
[[nodiscard]] bool same_file_path(std::string_view a, std::string_view b);

// The processes of `snapshot` whose image is one of `files`, then those the
// Restart Manager named as holding one, each once and never `own_pid` (the
// installer itself may be running from one of the files: its own copy).
[[nodiscard]] std::vector<std::uint32_t> processes_using(std::span<const std::string> files,
                                                         std::span<const ProcessImage> snapshot,
                                                         std::span<const std::uint32_t> restart_manager,
                                                         std::uint32_t own_pid);

} // namespace kestrune::platform

#pragma once
// What a run is in the middle of, written to the install record (ops/install_record)
// before it changes anything and cleared when it is done, so that a run killed
// half-way (or a machine that lost power) is finished or undone by the next install
// or uninstall.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/registry.h"

namespace kestrune {

// Install stages: until `files`, the final files are untouched; in `files` they are
// being swapped (backups beside them); in `records` every file is in place and only
// the registry and the clean-up are left, so a killed run is completed, not undone.
enum class InstallStage { preparing, files, records };

struct InstallJournal {
    std::string folder;
    InstallStage stage = InstallStage::preparing;
    std::vector<std::string> made;         // folders this run created, outermost first
    std::vector<std::string> fresh;        // file names that had no earlier version
    std::optional<std::string> replaces;   // the earlier install's folder, cleared at the end
    std::vector<std::string> replaced_made; // the folders the earlier install made, outermost first
};

// An uninstall: its folder, whether it takes the folder whole, whether it has
// decided (from then on it is completed, never undone), and where the running
// installer copy went when it stepped out of that folder.
struct RemovalJournal {
    std::string folder;
    bool whole_folder = false;
    bool decided = false;
    std::optional<std::string> stepped_from;
    std::optional<std::string> stepped_to;
    // The folders the install made, read from the record before it goes: a killed
    // run's next run still takes them away once they are empty.
    std::vector<std::string> made;
};

// The registry as it was before a run, for every key an install writes or an
// uninstall deletes: the file type, each extension, the install record and the
// Installed-apps entry, to be put back exactly when the run fails.
struct RegistryBefore {
    std::vector<std::pair<std::string, platform::KeySnapshot>> keys;
    // The Classes key that holds every program's "Open with" entry is shared: only
    // when the run made it does it go again, and only empty.
    bool applications_existed = true;

    [[nodiscard]] static std::expected<RegistryBefore, platform::OsError> capture(
        std::span<const std::string> file_extensions);
    void restore() const;
};

// Where the program waits, renamed, while the uninstall makes sure it can go.
[[nodiscard]] std::string aside_name(std::string_view path);

} // namespace kestrune

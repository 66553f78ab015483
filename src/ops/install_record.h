#pragma once
// The install record, HKCU\Software\Quorvel\kestrune_studio, and the one place that
// reads, writes and forgets its values: the folder of the install (InstallDir), the
// folders it made (CreatedFolders) and the journal of a run in the middle.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/product.h"
#include "platform/os_error.h"

namespace kestrune {

inline constexpr const char* kInstallRecordKey = product::kInstallRecordKey;

// What a run is in the middle of, written to the record before it changes anything
// and cleared when it is done, so that a run killed half-way (or a machine that lost
// power) is finished or undone by the next install or uninstall.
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


// The record's folder as the uninstall must judge it: no record, a folder text, or
// the error of a record that is there but cannot be read as text (damaged, or not
// readable now), which is never taken for "no install".
struct RecordedDir {
    std::optional<std::string> folder;
    std::optional<platform::OsError> unreadable;
};

class InstallRecord {
public:
    // InstallDir exactly as stored; nothing when the key or the value is missing or
    // the value is not text.
    [[nodiscard]] static std::optional<std::string> install_dir();
    [[nodiscard]] static RecordedDir inspect_install_dir();
    [[nodiscard]] static std::expected<void, platform::OsError> save_install_dir(std::string_view trimmed_dir);
    // The value goes; the key itself with the journal, or here when there is none.
    [[nodiscard]] static std::expected<void, platform::OsError> forget_install_dir();

    // The folders the install created for itself, so that the uninstall takes them
    // away too when they are left empty. None when the record or the value is not
    // there; the error when either cannot be read (a run that would take the folders
    // away then stops rather than leave them).
    [[nodiscard]] static std::expected<std::vector<std::string>, platform::OsError> created_folders();
    [[nodiscard]] static std::expected<void, platform::OsError> save_created_folders(
        const std::vector<std::string>& made);
    [[nodiscard]] static std::expected<void, platform::OsError> forget_created_folders();

    // What a run is in the middle of (ops/journal.h).
    [[nodiscard]] static std::expected<void, platform::OsError> write(const InstallJournal& journal);
    [[nodiscard]] static std::expected<void, platform::OsError> write(const RemovalJournal& journal);
    [[nodiscard]] static std::optional<InstallJournal> install_journal();
    [[nodiscard]] static std::optional<RemovalJournal> removal_journal();
    static void forget_install_journal();
    static void forget_removal_journal();

    // The key itself once nothing is left in it; "Software\Quorvel" always stays.
    static void forget_key_when_empty();
};

} // namespace kestrune

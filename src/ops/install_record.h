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
#include "ops/journal.h"
#include "platform/os_error.h"

namespace kestrune {

inline constexpr const char* kInstallRecordKey = product::kInstallRecordKey;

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

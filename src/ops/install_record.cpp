/*
 * Keeps the lasting install record and the journals of an unfinished install or uninstall as
 * values of one per-user registry key. The methods hold no state: each opens the key for itself,
 * so what one run wrote is there for the next. A journal exists for its reader once its folder
 * value is there, and the order in which values are written and deleted is built around that.
 * Lists are stored as one text and split into lines again on reading.
 */
#include "ops/install_record.h"

#include "base/try.h"
#include "platform/registry.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

// Writers, readers and the forget functions share these names. They are also what a run finds in a
// registry written earlier: under a changed name, an existing record or journal would no longer be
// seen.
constexpr const char* kInstallDirValue = "InstallDir";
constexpr const char* kCreatedFoldersValue = "CreatedFolders";
constexpr const char* kInstallingTo = "InstallingTo";
constexpr const char* kInstallingStage = "InstallingStage";
constexpr const char* kInstallingMade = "InstallingMade";
constexpr const char* kInstallingFresh = "InstallingFresh";
constexpr const char* kInstallingReplaces = "InstallingReplaces";
constexpr const char* kInstallingReplacedMade = "InstallingReplacedMade";
constexpr const char* kRemovingFrom = "RemovingFrom";
constexpr const char* kRemovingWhole = "RemovingWholeFolder";
constexpr const char* kRemovingDecided = "RemovingDecided";
constexpr const char* kSteppedFrom = "SteppedAsideFrom";
constexpr const char* kSteppedTo = "SteppedAsideTo";
constexpr const char* kRemovingMade = "RemovingMadeFolders";

// Empty lines are dropped, so an empty text gives no entries and a closing newline adds none:
// "a\n\nb\n" gives "a" and "b". A last line without a newline ends at the text's size.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// The stored spelling of a stage. install_journal compares with the same words, so a new or
// renamed stage has to change in both places, or it is read back as preparing.
const char* stage_name(InstallStage stage)
{
    switch (stage) {
    case InstallStage::files:
        return "files";
    case InstallStage::records:
        return "records";
    case InstallStage::preparing:
        break;
    }
    return "preparing";
}

// Any failure to read gives nothing, a value of another type as well as a missing one; the journal
// readers then fall back to a default.
std::optional<std::string> read_text(const RegistryKey& key, const char* name)
{
    auto text = key.read_string(name);
    if (!text) {
        return std::nullopt;
    }
    return std::move(*text);
}

// A journal's values, its folder last and only once every other one has gone: the
// folder is what a next run looks for, so whatever stays of a journal is finished
// then, never left behind for good. What makes a journal one to complete (the
// install's stage, the uninstall's decision) goes early: a journal a kill leaves
// without it is undone, which changes nothing of a run that was done.
void delete_values(std::initializer_list<const char*> names, const char* folder)
{
    const auto key = RegistryKey::current_user().open_for_all_access(kInstallRecordKey);
    if (!key) {
        return;
    }
    bool all_gone = true;
    // A missing value counts as gone, since write leaves some of them out. Another error keeps the
    // folder value in place, but the loop still tries the remaining names.
    for (const char* name : names) {
        if (auto deleted = key->delete_value(name); !deleted && !platform::is_absent(deleted.error())) {
            all_gone = false;
        }
    }
    if (!all_gone) {
        return;
    }
    (void)key->delete_value(folder);
    // A first install that was undone leaves no record key behind.
    InstallRecord::forget_key_when_empty();
}

} // namespace

std::optional<std::string> InstallRecord::install_dir()
{
    const auto key = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        return std::nullopt;
    }
    auto value = key->read_string(kInstallDirValue);
    if (!value) {
        return std::nullopt;
    }
    return std::move(*value);
}

// Both members empty means no install. Unlike install_dir, which turns every failure into nothing,
// this passes on an error other than absence, from opening the key or from reading the value.
RecordedDir InstallRecord::inspect_install_dir()
{
    const auto key = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        if (platform::is_absent(key.error())) {
            return {};
        }
        return {std::nullopt, key.error()};
    }
    auto value = key->read_string(kInstallDirValue);
    if (!value) {
        if (platform::is_absent(value.error())) {
            return {};
        }
        return {std::nullopt, value.error()};
    }
    return {std::move(*value), std::nullopt};
}

std::expected<void, platform::OsError> InstallRecord::save_install_dir(std::string_view trimmed_dir)
{
    const auto record = KESTRUNE_TRY(RegistryKey::current_user().create(kInstallRecordKey));
    return record.set_string(kInstallDirValue, trimmed_dir);
}

// A key or value that is already missing is success, so this can run again after a run that was
// cut short. Another error returns before the key itself is considered. The key survives as long
// as a journal or the created folders are still in it.
std::expected<void, platform::OsError> InstallRecord::forget_install_dir()
{
    const auto record = RegistryKey::current_user().open_for_all_access(kInstallRecordKey);
    if (!record && !platform::is_absent(record.error())) {
        return std::unexpected(record.error());
    }
    if (record) {
        if (auto deleted = record->delete_value(kInstallDirValue); !deleted && !platform::is_absent(deleted.error())) {
            return deleted;
        }
    }
    forget_key_when_empty();
    return {};
}

std::expected<void, platform::OsError> InstallRecord::save_created_folders(const std::vector<std::string>& made)
{
    const auto record = KESTRUNE_TRY(RegistryKey::current_user().create(kInstallRecordKey));
    return record.set_lines(kCreatedFoldersValue, made);
}

// Leaves the key in place even when this was its last value; forget_key_when_empty is not called
// here.
std::expected<void, platform::OsError> InstallRecord::forget_created_folders()
{
    const auto record = RegistryKey::current_user().open_for_all_access(kInstallRecordKey);
    if (!record) {
        return platform::is_absent(record.error()) ? std::expected<void, platform::OsError>{}
                                                   : std::unexpected(record.error());
    }
    if (auto deleted = record->delete_value(kCreatedFoldersValue); !deleted && !platform::is_absent(deleted.error())) {
        return deleted;
    }
    return {};
}

// The key is deleted by its name under the publisher's key, so kFolderName has to stay the last
// part of kInstallRecordKey. A failed delete is ignored: an empty key reads as no install anyway.
void InstallRecord::forget_key_when_empty()
{
    const auto record = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!record || !record->empty()) {
        return;
    }
    if (const auto maker = RegistryKey::current_user().open_for_all_access(product::kPublisherKey)) {
        (void)maker->delete_key(product::kFolderName);
    }
}


// The folder goes in first, which makes the journal visible at once. If a first write is cut off
// after it, the missing stage is read as preparing; if a later write is cut off, the stage of the
// write before still stands. An error returns at once and leaves the values written so far.
std::expected<void, platform::OsError> InstallRecord::write(const InstallJournal& journal)
{
    const auto key = KESTRUNE_TRY(RegistryKey::current_user().create(kInstallRecordKey));
    if (auto written = key.set_string(kInstallingTo, journal.folder); !written) {
        return written;
    }
    if (auto written = key.set_lines(kInstallingMade, journal.made); !written) {
        return written;
    }
    if (auto written = key.set_lines(kInstallingFresh, journal.fresh); !written) {
        return written;
    }
    // An install that replaces none writes neither value, and a missing kInstallingReplaces is
    // read back as no earlier install.
    if (journal.replaces) {
        if (auto written = key.set_string(kInstallingReplaces, *journal.replaces); !written) {
            return written;
        }
        if (auto written = key.set_lines(kInstallingReplacedMade, journal.replaced_made); !written) {
            return written;
        }
    }
    // The stage last: what it promises is written by then.
    return key.set_string(kInstallingStage, stage_name(journal.stage));
}

// Here the folder goes in last, the reverse of the install journal: until it is written,
// removal_journal finds nothing, so a first write cut off half-way does not count as an uninstall
// in progress.
std::expected<void, platform::OsError> InstallRecord::write(const RemovalJournal& journal)
{
    const auto key = KESTRUNE_TRY(RegistryKey::current_user().create(kInstallRecordKey));
    // The two paths describe one move and are of use only together, so one without the other is
    // not written.
    if (journal.stepped_from && journal.stepped_to) {
        if (auto written = key.set_string(kSteppedFrom, *journal.stepped_from); !written) {
            return written;
        }
        if (auto written = key.set_string(kSteppedTo, *journal.stepped_to); !written) {
            return written;
        }
    }
    if (!journal.made.empty()) {
        if (auto written = key.set_lines(kRemovingMade, journal.made); !written) {
            return written;
        }
    }
    if (auto written = key.set_dword(kRemovingWhole, journal.whole_folder ? 1 : 0); !written) {
        return written;
    }
    if (auto written = key.set_dword(kRemovingDecided, journal.decided ? 1 : 0); !written) {
        return written;
    }
    return key.set_string(kRemovingFrom, journal.folder);
}

std::optional<InstallJournal> InstallRecord::install_journal()
{
    const auto key = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        return std::nullopt;
    }
    auto folder = read_text(*key, kInstallingTo);
    if (!folder) {
        return std::nullopt;
    }
    InstallJournal journal;
    journal.folder = std::move(*folder);
    // A missing or unknown stage becomes preparing, the stage in which the final files are still
    // untouched, so damage never makes a journal look further on than it was.
    const auto stage = read_text(*key, kInstallingStage).value_or("preparing");
    journal.stage = stage == "records" ? InstallStage::records
                    : stage == "files" ? InstallStage::files
                                       : InstallStage::preparing;
    journal.made = split_lines(read_text(*key, kInstallingMade).value_or(""));
    journal.fresh = split_lines(read_text(*key, kInstallingFresh).value_or(""));
    journal.replaces = read_text(*key, kInstallingReplaces);
    journal.replaced_made = split_lines(read_text(*key, kInstallingReplacedMade).value_or(""));
    return journal;
}

std::optional<RemovalJournal> InstallRecord::removal_journal()
{
    const auto key = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        return std::nullopt;
    }
    auto folder = read_text(*key, kRemovingFrom);
    if (!folder) {
        return std::nullopt;
    }
    RemovalJournal journal;
    journal.folder = std::move(*folder);
    // A missing or unreadable flag is false. For the decision that means the run is undone, not
    // completed; for the folder it means that it is not taken whole.
    journal.whole_folder = key->read_dword(kRemovingWhole).value_or(0) != 0;
    journal.decided = key->read_dword(kRemovingDecided).value_or(0) != 0;
    journal.stepped_from = read_text(*key, kSteppedFrom);
    journal.stepped_to = read_text(*key, kSteppedTo);
    journal.made = split_lines(read_text(*key, kRemovingMade).value_or(""));
    return journal;
}

// Every value that write can set for this journal has to be named here. One left out would outlive
// the journal, keep the key from becoming empty and could be read into the next journal.
void InstallRecord::forget_install_journal()
{
    delete_values({kInstallingStage, kInstallingMade, kInstallingFresh, kInstallingReplaces, kInstallingReplacedMade},
                  kInstallingTo);
}

void InstallRecord::forget_removal_journal()
{
    // Where the running copy went, before the decision: a journal undone after a kill
    // in between would move a copy whose uninstall was done back into its folder.
    delete_values({kSteppedFrom, kSteppedTo, kRemovingDecided, kRemovingWhole, kRemovingMade}, kRemovingFrom);
}

// No key and no value both give an empty list, as for an install that made no folders. Another
// error is passed on, so that the caller can tell "none" from "not known".
std::expected<std::vector<std::string>, platform::OsError> InstallRecord::created_folders()
{
    const auto key = RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        return platform::is_absent(key.error()) ? std::expected<std::vector<std::string>, platform::OsError>()
                                                : std::unexpected(key.error());
    }
    auto text = key->read_string(kCreatedFoldersValue);
    // A value of another type names no folder: damaged, it never blocks an uninstall.
    if (!text) {
        return platform::is_absent(text.error()) || platform::is_wrong_type(text.error())
                   ? std::expected<std::vector<std::string>, platform::OsError>()
                   : std::unexpected(text.error());
    }
    return split_lines(*text);
}

} // namespace kestrune

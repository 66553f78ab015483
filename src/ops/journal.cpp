#include "ops/journal.h"

#include "base/try.h"
#include "base/product_files.h"
#include "ops/installed_apps.h"
#include "ops/location.h"
#include "ops/registration.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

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

std::optional<std::string> read_text(const RegistryKey& key, const char* name)
{
    auto text = key.read_string(name);
    if (!text) {
        return std::nullopt;
    }
    return std::move(*text);
}

void delete_values(std::initializer_list<const char*> names)
{
    const auto key = RegistryKey::current_user().open_for_all_access(kInstallRecordKey);
    if (!key) {
        return;
    }
    for (const char* name : names) {
        (void)key->delete_value(name);
    }
    // A first install that was undone leaves no record key behind.
    forget_record_key_when_empty();
}

} // namespace

std::expected<void, platform::OsError> write_journal(const InstallJournal& journal)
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

std::expected<void, platform::OsError> write_journal(const RemovalJournal& journal)
{
    const auto key = KESTRUNE_TRY(RegistryKey::current_user().create(kInstallRecordKey));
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

std::optional<InstallJournal> read_install_journal()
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

std::optional<RemovalJournal> read_removal_journal()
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
    journal.whole_folder = key->read_dword(kRemovingWhole).value_or(0) != 0;
    journal.decided = key->read_dword(kRemovingDecided).value_or(0) != 0;
    journal.stepped_from = read_text(*key, kSteppedFrom);
    journal.stepped_to = read_text(*key, kSteppedTo);
    journal.made = split_lines(read_text(*key, kRemovingMade).value_or(""));
    return journal;
}

void clear_install_journal()
{
    delete_values({kInstallingStage, kInstallingTo, kInstallingMade, kInstallingFresh, kInstallingReplaces,
                   kInstallingReplacedMade});
}

void clear_removal_journal()
{
    delete_values({kRemovingFrom, kRemovingWhole, kRemovingDecided, kSteppedFrom, kSteppedTo, kRemovingMade});
}

std::expected<std::vector<std::string>, platform::OsError> read_created_folders()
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

std::expected<RegistryBefore, platform::OsError> RegistryBefore::capture(std::span<const std::string> file_extensions)
{
    const std::string classes = kClassesKey;
    std::vector<std::string> paths = {classes + "\\" + kFileTypeName, classes + "\\" + kApplicationKey,
                                      kInstallRecordKey, kInstalledAppsKey};
    for (const std::string& extension : file_extensions) {
        paths.push_back(std::string(kClassesKey) + "\\" + extension);
    }
    RegistryBefore before;
    before.applications_existed =
        RegistryKey::current_user().open_for_reading(classes + "\\" + kApplicationsKey).has_value();
    for (std::string& path : paths) {
        auto snapshot = KESTRUNE_TRY(RegistryKey::current_user().snapshot(path));
        before.keys.emplace_back(std::move(path), std::move(snapshot));
    }
    return before;
}

void RegistryBefore::restore() const
{
    for (const auto& [path, snapshot] : keys) {
        (void)RegistryKey::current_user().restore(path, snapshot);
    }
    if (!applications_existed) {
        const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
        const auto applications = classes ? classes->open_for_reading(kApplicationsKey)
                                          : std::unexpected(classes.error());
        if (applications && applications->empty()) {
            (void)classes->delete_key(kApplicationsKey);
        }
    }
    platform::notify_associations_changed();
}

std::string aside_name(std::string_view path)
{
    return std::string(path) + kRemovingSuffix;
}

} // namespace kestrune

/*
 * Copies the registry keys a run is about to change and puts them back when the run fails. capture
 * has to come before the first change, and restore works from that copy alone.
 */
#include "ops/journal.h"

#include "base/try.h"
#include "base/product_files.h"
#include "ops/installed_apps.h"
#include "ops/install_record.h"
#include "ops/registration.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

} // namespace

// One key that cannot be copied fails the whole capture, so a caller never gets a partial copy to
// restore from.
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
    // A key that cannot be put back does not stop the others.
    for (const auto& [path, snapshot] : keys) {
        (void)RegistryKey::current_user().restore(path, snapshot);
    }
    // This follows the loop because the shared key can be empty only after the program's own key
    // under it is back as it was.
    if (!applications_existed) {
        const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
        const auto applications = classes ? classes->open_for_reading(kApplicationsKey)
                                          : std::unexpected(classes.error());
        if (applications && applications->empty()) {
            (void)classes->delete_key(kApplicationsKey);
        }
    }
    // Sent last, so that the shell reads the associations as restored.
    platform::notify_associations_changed();
}

// The suffix goes on the end of the full path, so the file stays in its folder when renamed.
std::string aside_name(std::string_view path)
{
    return std::string(path) + kRemovingSuffix;
}

} // namespace kestrune

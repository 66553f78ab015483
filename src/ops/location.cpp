#include "ops/location.h"

#include "ops/paths.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace kestrune {

std::optional<std::string> read_recorded_install_dir()
{
    const auto key = platform::RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!key) {
        return std::nullopt;
    }
    auto value = key->read_string(kInstallDirValue);
    if (!value) {
        return std::nullopt;
    }
    return std::move(*value);
}

RecordedDir inspect_install_record()
{
    const auto key = platform::RegistryKey::current_user().open_for_reading(kInstallRecordKey);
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

std::string propose_install_dir()
{
    if (auto recorded = read_recorded_install_dir()) {
        return std::move(*recorded);
    }
    if (const auto local = platform::environment_variable("LOCALAPPDATA")) {
        return join_path(join_path(*local, product::kPublisher), product::kFolderName);
    }
    return kFallbackInstallDir;
}

void forget_record_key_when_empty()
{
    const auto record = platform::RegistryKey::current_user().open_for_reading(kInstallRecordKey);
    if (!record || !record->empty()) {
        return;
    }
    if (const auto maker = platform::RegistryKey::current_user().open_for_all_access(product::kPublisherKey)) {
        (void)maker->delete_key(product::kFolderName);
    }
}

} // namespace kestrune

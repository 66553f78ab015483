#include "ops/location.h"

#include "ops/install_record.h"
#include "ops/paths.h"
#include "platform/environment.h"

namespace kestrune {

std::optional<std::string> read_recorded_install_dir()
{
    return InstallRecord::install_dir();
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

} // namespace kestrune

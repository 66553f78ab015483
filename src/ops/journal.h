#pragma once
// What undoes a run: the registry as it was before it. What the run is in the middle
// of (its journal) lives in the install record (ops/install_record).
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ops/install_record.h"
#include "platform/os_error.h"
#include "platform/registry.h"

namespace kestrune {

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

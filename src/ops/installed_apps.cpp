/*
 * Writes, reads and deletes the one per-user registry key that shows the program among the
 * installed apps. list_installed_app works out the setup copy's path and has the values written;
 * installed_version later reads one of them back, and unlist_installed_app deletes the whole key.
 * Both files should be in place before the listing, because their sizes are read for it.
 */
#include "ops/installed_apps.h"

#include <expected>


#include "base/try.h"
#include "ops/command_line.h"
#include "ops/paths.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

// The installed files' size in KiB, rounded up, as the entry reports it.
std::uint32_t size_in_kib(std::string_view program, std::string_view setup_copy)
{
    // A file whose size cannot be read adds nothing, so the entry is still written, with a smaller
    // figure.
    std::uint64_t bytes = 0;
    for (const std::string_view file : {program, setup_copy}) {
        if (const auto size = platform::file_size(file)) {
            bytes += *size;
        }
    }
    // Adding 1023 rounds up: 1 byte gives 1 KiB, 1024 give 1 and 1025 give 2. The sum is kept in
    // 64 bits and narrowed last, as the registry value is a DWORD.
    return static_cast<std::uint32_t>((bytes + 1023) / 1024);
}

// The entry's two commands: the setup copy, quoted, with /UNINSTALL (and /S first
// for the quiet one).
std::string uninstall_command(std::string_view setup_copy, bool quiet)
{
    // One array serves both commands: the quiet one takes it whole, the other skips "/S" with
    // subspan(1). "/S" therefore has to stay first.
    static const std::string quiet_arguments[] = {"/S", "/UNINSTALL"};
    return command_line(setup_copy, quiet ? std::span<const std::string>(quiet_arguments)
                                          : std::span<const std::string>(quiet_arguments).subspan(1));
}

// Stops at the first value that fails and leaves the earlier ones written; taking them back is up
// to the caller.
std::expected<void, platform::OsError> write_entry(std::string_view folder, std::string_view program,
                                                   std::string_view setup_copy)
{
    const auto key = KESTRUNE_TRY(RegistryKey::current_user().create(kInstalledAppsKey));
    const std::pair<const char*, std::string> texts[] = {
        {"DisplayName", kDisplayName},
        {"DisplayVersion", kDisplayVersion},
        {"Publisher", kPublisher},
        {"DisplayIcon", std::string(program)},
        {"InstallLocation", std::string(folder)},
        {"InstallDate", platform::local_date_yyyymmdd()},
        {"UninstallString", uninstall_command(setup_copy, false)},
        {"QuietUninstallString", uninstall_command(setup_copy, true)},
    };
    for (const auto& [name, text] : texts) {
        if (auto written = key.set_string(name, text); !written) {
            return written;
        }
    }
    // NoModify and NoRepair tell Windows to offer no Modify or Repair for this entry.
    const std::pair<const char*, std::uint32_t> numbers[] = {
        {"EstimatedSize", size_in_kib(program, setup_copy)},
        {"NoModify", 1},
        {"NoRepair", 1},
    };
    for (const auto& [name, number] : numbers) {
        if (auto written = key.set_dword(name, number); !written) {
            return written;
        }
    }
    return {};
}

} // namespace

std::expected<void, platform::OsError> list_installed_app(std::string_view folder, std::string_view program_path)
{
    return write_entry(folder, program_path, join_path(folder, kSetupCopyName));
}

std::optional<std::string> installed_version()
{
    // An entry that cannot be opened counts as none. Once it is open, an unreadable version gives
    // "", so a caller can still tell that an entry is there.
    const auto entry = RegistryKey::current_user().open_for_reading(kInstalledAppsKey);
    if (!entry) {
        return std::nullopt;
    }
    return entry->read_string("DisplayVersion").value_or("");
}

std::expected<void, platform::OsError> unlist_installed_app()
{
    auto deleted = RegistryKey::current_user().delete_tree(kInstalledAppsKey);
    if (!deleted && platform::is_absent(deleted.error())) {
        return {};
    }
    return deleted;
}

} // namespace kestrune

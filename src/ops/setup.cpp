// The entry points of an install and an uninstall. Each holds the setup lock (one
// run at a time for this user) and first finishes or undoes what a run that was
// killed half-way (or lost its power) left, as its journal tells.
#include "ops/failure_text.h"
#include "ops/install.h"
#include "base/product.h"
#include "ops/install_folder.h"
#include "ops/installed_apps.h"
#include "ops/version_order.h"
#include "ops/install_record.h"
#include "ops/journal.h"
#include "ops/open_program.h"
#include "ops/location.h"
#include "ops/uninstall.h"
#include "platform/self_removal.h"
#include "platform/setup_lock.h"

namespace kestrune {

namespace {

// The lock, or why it could not be had: another run that held it for the whole
// wait is worth a retry later; a lock that cannot even be made is not.
std::expected<platform::SetupLock, Failure> take_setup_lock(unsigned long wait)
{
    auto lock = platform::SetupLock::acquire(wait);
    if (!lock) {
        return failure(platform::is_timeout(lock.error()) ? Step::setup_busy : Step::setup_lock, lock.error());
    }
    return std::move(*lock);
}

void finish_interrupted_runs(std::span<const std::string> file_extensions)
{
    if (const auto removal = InstallRecord::removal_journal()) {
        finish_interrupted_removal(*removal, file_extensions);
    }
    if (const auto install = InstallRecord::install_journal()) {
        finish_interrupted_install(*install, file_extensions);
    }
    platform::remove_stepped_aside_leftovers();
}

} // namespace

Outcome perform_install(std::string_view install_dir, std::span<const unsigned char> payload,
                        std::span<const std::string> file_extensions, unsigned long lock_wait, Downgrade downgrade,
                        InstallProgress* progress)
{
    const auto folder = InstallFolder::for_install(install_dir);
    if (!folder) {
        return explained(refused(Step::folder_refused, folder.error()).error());
    }
    const auto lock = take_setup_lock(lock_wait);
    if (!lock) {
        return explained(lock.error());
    }
    finish_interrupted_runs(file_extensions);
    // Going back a version is a choice, never a side effect: the installed entry, as
    // a killed run left it finished, is compared before anything changes.
    if (downgrade == Downgrade::refused) {
        if (const auto installed = installed_version();
            installed && compare_versions(*installed, product::kVersion) == std::strong_ordering::greater) {
            return explained({Step::newer_installed, std::nullopt, *installed, 0, {}, {}});
        }
    }
    // The program running from the folder would hold its file: found before anything
    // changes, so the user can be asked to close it.
    if (Outcome closed = require_program_closed(*folder); !closed) {
        return explained(std::move(closed.error()));
    }
    // Before anything is written: an install that cannot fit would fill the disk first
    // and only then be undone, with no word of how much it needs.
    if (Outcome room = require_room(*folder, payload); !room) {
        return explained(std::move(room.error()));
    }
    if (Outcome installed = install_into(*folder, payload, file_extensions, progress); !installed) {
        return explained(std::move(installed.error()));
    }
    return {};
}

Outcome perform_uninstall(std::span<const std::string> file_extensions, const std::optional<std::string>& recorded_dir,
                          std::string_view install_dir, unsigned long lock_wait)
{
    const auto lock = take_setup_lock(lock_wait);
    if (!lock) {
        return explained(lock.error());
    }
    finish_interrupted_runs(file_extensions);
    if (Outcome removed = uninstall_recorded(file_extensions, recorded_dir, install_dir); !removed) {
        return explained(std::move(removed.error()));
    }
    return {};
}

Outcome perform_uninstall(std::span<const std::string> file_extensions, std::string_view install_dir)
{
    return perform_uninstall(file_extensions, read_recorded_install_dir(), install_dir);
}

} // namespace kestrune

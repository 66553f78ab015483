#include "ops/system_operations.h"

#include "ops/install.h"
#include "ops/location.h"
#include "platform/system.h"

namespace kestrune {

Outcome SystemOperations::perform_install(std::string_view install_dir)
{
    return kestrune::perform_install(install_dir, payload_, file_extensions_);
}

// The uninstall, shortcut, launch and folder-picker operations are still stand-ins
// that succeed without touching the system.

Outcome SystemOperations::perform_uninstall(std::span<const std::string>, std::string_view)
{
    return {};
}

std::optional<std::string> SystemOperations::read_recorded_install_dir()
{
    return kestrune::read_recorded_install_dir();
}

std::optional<std::string> SystemOperations::pick_folder()
{
    return std::nullopt;
}

void SystemOperations::create_desktop_shortcut(std::string_view) {}

void SystemOperations::launch_installed_program(std::string_view) {}

void SystemOperations::exit_installer()
{
    platform::exit_process(0);
}

} // namespace kestrune

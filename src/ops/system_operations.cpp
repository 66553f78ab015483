#include "ops/system_operations.h"

#include "platform/system.h"

namespace kestrune {

// The install, uninstall, registry, shortcut and picker operations are still
// stand-ins that succeed without touching the system; the flow around them is real.

Outcome SystemOperations::perform_install(std::string_view)
{
    return {};
}

Outcome SystemOperations::perform_uninstall(std::span<const std::string>, std::string_view)
{
    return {};
}

std::optional<std::string> SystemOperations::read_recorded_install_dir()
{
    return std::nullopt;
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

std::string propose_install_dir()
{
    return "C:\\Quorvel\\kestrune_studio";
}

} // namespace kestrune

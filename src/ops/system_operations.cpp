#include "ops/system_operations.h"

#include "base/try.h"
#include "ops/command_line.h"
#include "ops/install.h"
#include "ops/location.h"
#include "ops/open_program.h"
#include "ops/paths.h"
#include "ops/uninstall.h"
#include "platform/folder_picker.h"
#include "platform/process.h"
#include "platform/path_rules.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/shell_link.h"
#include "platform/system.h"

namespace kestrune {

SystemOperations::~SystemOperations()
{
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Nothing is installed from a damaged download or removed by a damaged copy, and
// nothing changes before that is known.
Outcome SystemOperations::own_file_verdict() const
{
    return verdict_ ? verdict_() : Outcome{};
}

Outcome SystemOperations::perform_install(std::span<const std::string> file_extensions, std::string_view install_dir,
                                          bool over_newer)
{
    KESTRUNE_TRY(own_file_verdict());
    progress_.start();
    return kestrune::perform_install(install_dir, payload_, file_extensions, kSetupLockWait,
                                     over_newer ? Downgrade::allowed : Downgrade::refused, &progress_);
}

Outcome SystemOperations::perform_uninstall(std::span<const std::string> file_extensions,
                                            const std::optional<std::string>& recorded_dir,
                                            std::string_view install_dir)
{
    KESTRUNE_TRY(own_file_verdict());
    return kestrune::perform_uninstall(file_extensions, recorded_dir, install_dir);
}

void SystemOperations::run_beside(std::function<Outcome()> work)
{
    if (worker_.joinable()) {
        worker_.join();
    }
    worker_ = std::thread([this, work = std::move(work)] {
        Outcome outcome = work();
        const std::lock_guard lock(finished_mutex_);
        finished_ = std::move(outcome);
    });
}

std::optional<Outcome> SystemOperations::take_finished()
{
    const std::lock_guard lock(finished_mutex_);
    return std::exchange(finished_, std::nullopt);
}

std::optional<float> SystemOperations::progress()
{
    return progress_.fraction();
}

std::optional<std::string> SystemOperations::read_recorded_install_dir()
{
    return kestrune::read_recorded_install_dir();
}

std::optional<std::string> SystemOperations::pick_folder()
{
    return platform::pick_folder();
}

// The shortcut and the launch use the folder the install used, trimmed like it, so
// they name the program where it really is.
std::expected<void, OsError> SystemOperations::create_desktop_shortcut(std::string_view install_dir)
{
    const auto system = KESTRUNE_TRY(platform::system_directory());
    // By its full path: a powershell.exe planted beside the installer or in the
    // current folder is never the one that runs.
    const std::string powershell = join_path(system, "WindowsPowerShell\\v1.0\\powershell.exe");
    const std::string folder(trim_white_space(install_dir));
    const std::string program = join_path(folder, kProgramFileName);
    const std::string arguments[] = {"-NoProfile", "-Command", shortcut_script(program)};
    auto ran = platform::run_and_wait(powershell, command_line("powershell", arguments));
    // A policy that blocks scripts, Constrained Language mode or a missing
    // PowerShell leave no shortcut and often no error: what is on the Desktop
    // decides, and the shell's own link object saves the same shortcut instead.
    const std::string desktop = KESTRUNE_TRY(platform::desktop_folder());
    const std::string shortcut = join_path(desktop, kShortcutName);
    const auto target = platform::shortcut_target(shortcut);
    if (target && platform::same_windows_path(*target, program)) {
        return {};
    }
    if (auto saved = platform::save_shortcut(shortcut, program, folder); !saved) {
        return ran ? saved : ran;
    }
    return {};
}

std::expected<void, OsError> SystemOperations::launch_installed_program(std::string_view install_dir)
{
    const std::string program = join_path(trim_white_space(install_dir), kProgramFileName);
    return platform::start_detached(program, command_line(program, {}));
}

void SystemOperations::close_programs(std::string_view folder)
{
    close_programs_in(folder);
}

unsigned SystemOperations::programs_running(std::string_view folder)
{
    return programs_running_in(folder);
}

std::uint64_t SystemOperations::now_ms()
{
    return platform::monotonic_ms();
}

void SystemOperations::exit_installer()
{
    platform::exit_process(0);
}

} // namespace kestrune

#include "ops/open_program.h"

#include <string>
#include <vector>

#include "base/product_files.h"
#include "ops/install.h"
#include "platform/processes.h"

namespace kestrune {

namespace {

std::vector<std::uint32_t> users_of_product_files(std::string_view folder_text)
{
    // A folder text that is refused gives an empty list, the same as nothing running, so the
    // waiting function returns true for it on its first look.
    const auto folder = InstallFolder::from_text(folder_text);
    if (!folder) {
        return {};
    }
    const std::string files[] = {folder->file(kProgramFileName), folder->file(kSetupCopyName)};
    // A list that cannot be had finds nobody: the run then goes on, and a file still
    // held fails it later with the system's own reason, whole or nothing as ever.
    const auto images = platform::process_images();
    const std::vector<platform::ProcessImage> none;
    return platform::processes_using(files, images ? *images : none, platform::restart_manager_users(files),
                                     platform::own_process_id());
}

} // namespace

unsigned programs_running_in(std::string_view folder)
{
    return static_cast<unsigned>(users_of_product_files(folder).size());
}

Outcome require_program_closed(const InstallFolder& folder)
{
    if (const auto users = users_of_product_files(folder.path()); !users.empty()) {
        Failure open{Step::program_open, std::nullopt, {}, static_cast<unsigned>(users.size()), {}, folder.path()};
        return std::unexpected(std::move(open));
    }
    return {};
}

void close_programs_in(std::string_view folder)
{
    (void)platform::ask_windows_to_close(users_of_product_files(folder));
}

bool close_programs_and_wait(std::string_view folder, std::uint64_t wait_ms)
{
    close_programs_in(folder);
    return platform::poll_until([folder] { return programs_running_in(folder) == 0; }, wait_ms, 250);
}

} // namespace kestrune

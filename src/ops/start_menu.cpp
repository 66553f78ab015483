#include "ops/start_menu.h"

#include "base/product_files.h"
#include "base/try.h"
#include "ops/paths.h"
#include "platform/path_rules.h"
#include "platform/shell.h"
#include "platform/shell_link.h"

namespace kestrune {

std::expected<void, platform::OsError> save_start_menu_entry(const InstallFolder& folder)
{
    const std::string programs = KESTRUNE_TRY(platform::programs_folder());
    return platform::save_shortcut(join_path(programs, kStartMenuEntryName), folder.file(kProgramFileName),
                                   folder.path());
}

bool remove_start_menu_entry(std::string_view folder)
{
    const auto programs = platform::programs_folder();
    if (!programs) {
        return true;
    }
    const std::string entry = join_path(*programs, kStartMenuEntryName);
    const auto target = platform::shortcut_target(entry);
    if (!target) {
        return true;
    }
    const auto target_folder = platform::parent_of(*target);
    if (target_folder && platform::same_windows_path(*target_folder, folder)) {
        return platform::delete_shortcut(entry).has_value();
    }
    return true;
}

} // namespace kestrune

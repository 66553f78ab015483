#include "ops/recovery.h"

#include "ops/install.h"
#include "ops/install_folder.h"
#include "ops/journal.h"
#include "ops/location.h"
#include "ops/uninstall.h"
#include "platform/self_removal.h"

namespace kestrune {

void finish_interrupted_runs(std::span<const std::string> file_extensions)
{
    if (const auto removal = read_removal_journal()) {
        // Once it had decided, a killed uninstall is finished; before that nothing was
        // deleted, and everything goes back.
        if (removal->decided) {
            if (complete_removal(*removal, file_extensions)) {
                clear_removal_journal();
            }
        } else {
            undo_removal(*removal);
            clear_removal_journal();
        }
    }
    if (const auto install = read_install_journal()) {
        // With every file in place, a killed install is completed; before that, undone.
        if (install->stage == InstallStage::records) {
            const auto folder = InstallFolder::from_text(install->folder);
            if (folder && write_install_records(*folder, file_extensions, install->made)) {
                finish_install(*install);
            }
        } else {
            undo_install_files(*install);
            clear_install_journal();
        }
    }
    platform::remove_stepped_aside_leftovers();
}

} // namespace kestrune

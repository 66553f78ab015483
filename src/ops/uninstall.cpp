#include "ops/uninstall.h"

#include <vector>

#include "base/product_files.h"
#include "base/try.h"
#include "ops/command_line.h"
#include "ops/install.h"
#include "ops/install_folder.h"
#include "ops/installed_apps.h"
#include "ops/journal.h"
#include "ops/location.h"
#include "ops/open_program.h"
#include "ops/paths.h"
#include "ops/registration.h"
#include "ops/start_menu.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/self_removal.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

// An extension key may belong to another program by now, or hold values and
// subkeys of others (their own "Open with" entries): only our association and our
// entry in its list go, and each key only when that leaves it empty.
void remove_association(const RegistryKey& classes, const std::string& extension)
{
    const auto key = classes.open_for_all_access(extension);
    if (!key) {
        return;
    }
    if (const auto list = key->open_for_all_access(kOpenWithList)) {
        (void)list->delete_value(kFileTypeName);
        if (list->empty()) {
            (void)key->delete_key(kOpenWithList);
        }
    }
    if (const auto current = key->read_string(""); current && *current == kFileTypeName) {
        (void)key->delete_value("");
    }
    if (key->empty()) {
        (void)classes.delete_key(extension);
    }
}

void remove_file_type(std::span<const std::string> file_extensions)
{
    const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
    if (!classes) {
        return;
    }
    for (const std::string& extension : file_extensions) {
        remove_association(*classes, extension);
    }
    (void)classes->delete_tree(kFileTypeName);
    (void)classes->delete_tree(kApplicationKey);
    if (const auto applications = classes->open_for_reading(kApplicationsKey); applications && applications->empty()) {
        (void)classes->delete_key(kApplicationsKey);
    }
    platform::notify_associations_changed();
}

// The install record's folder value; the key itself goes with the journal, or here
// when there is none. "Software\Quorvel" itself always stays.
std::expected<void, OsError> delete_install_record()
{
    if (const auto record = RegistryKey::current_user().open_for_all_access(kInstallRecordKey)) {
        if (auto deleted = record->delete_value(kInstallDirValue); !deleted && !platform::is_absent(deleted.error())) {
            return deleted;
        }
    }
    forget_record_key_when_empty();
    return {};
}

void delete_created_folders(const std::vector<std::string>& made)
{
    platform::remove_empty_directories(made);
    if (const auto record = RegistryKey::current_user().open_for_all_access(kInstallRecordKey)) {
        (void)record->delete_value(kCreatedFoldersValue);
    }
}

void delete_shortcuts(std::string_view folder)
{
    remove_start_menu_entry(folder);
    // The shortcut was saved where the shell says the Desktop is, which need not be
    // under the profile (OneDrive's folder backup moves it): both places are cleared.
    if (const auto profile = platform::environment_variable("USERPROFILE")) {
        (void)platform::delete_file(join_path(join_path(*profile, "Desktop"), kShortcutName));
    }
    if (const auto desktop = platform::desktop_folder()) {
        (void)platform::delete_file(join_path(*desktop, kShortcutName));
    }
}

// Nothing of ours is on the disk any more: only the records (and the Start menu
// entry to the program of `folder`, where one is known) go.
std::expected<void, OsError> forget_install(std::span<const std::string> file_extensions,
                                            std::optional<std::string_view> folder)
{
    if (folder) {
        remove_start_menu_entry(*folder);
    }
    remove_file_type(file_extensions);
    delete_created_folders(read_created_folders());
    if (auto deleted = delete_install_record(); !deleted) {
        return deleted;
    }
    return unlist_installed_app();
}

// Whether the drive or share that holds `folder` answers: a folder missing from a
// drive that is there is gone; from a drive that is not there, it cannot be told.
std::expected<void, OsError> volume_answers(const std::string& folder)
{
    const std::size_t root = platform::root_length(folder);
    std::string volume = folder.substr(0, root);
    if (!volume.empty() && volume.back() != '\\') {
        volume += '\\';
    }
    return platform::require_directory(volume);
}

class Removal {
public:
    Removal(InstallFolder folder, std::span<const std::string> file_extensions)
        : folder_(std::move(folder)), extensions_(file_extensions), whole_(is_product_folder(folder_.path()))
    {
        journal_ = {folder_.path(), whole_, false, std::nullopt, std::nullopt};
    }

    Outcome run()
    {
        if (auto written = write_journal(journal_); !written) {
            return failure(Step::uninstall_journal, written.error());
        }
        // Every entry that is to go is opened for deletion: one that another process
        // holds without allowing that, or a folder that is a process's current one,
        // fails here while nothing has changed.
        if (auto held = hold_everything(); !held) {
            return put_back(Step::remove_files, held.error());
        }
        // A running program can still be renamed but not deleted: it steps aside and
        // is deleted first, and comes back if that fails.
        const std::string program = folder_.file(kProgramFileName);
        const std::string program_aside = aside_name(program);
        const bool has_program = platform::path_exists(program);
        if (has_program) {
            if (auto moved = platform::move_path(program, program_aside, false); !moved) {
                return put_back(Step::remove_files, moved.error());
            }
        }
        // Decided: from here a kill is completed by the next run. The records go
        // before any file, so nothing stays listed whose uninstaller is gone; a
        // failure before the program is deleted still puts everything back.
        auto before = RegistryBefore::capture(extensions_);
        if (!before) {
            return put_back(Step::uninstall_journal, before.error());
        }
        const std::vector<std::string> made = read_created_folders();
        journal_.decided = true;
        if (auto written = write_journal(journal_); !written) {
            return put_back(Step::uninstall_journal, written.error());
        }
        remove_file_type(extensions_);
        auto forgotten = delete_install_record();
        if (forgotten) {
            forgotten = unlist_installed_app();
        }
        if (!forgotten) {
            before->restore();
            return put_back(Step::forget_records, forgotten.error());
        }
        if (has_program) {
            if (auto deleted = platform::delete_file(program_aside); !deleted) {
                before->restore();
                return put_back(Step::remove_files, deleted.error());
            }
        }
        step_own_copy_aside();
        const bool files_gone = finish_removal_files(journal_);
        delete_created_folders(made);
        delete_shortcuts(folder_.path());
        // What could not go now (another process took hold of it meanwhile) stays
        // in the journal for the next run to finish.
        if (files_gone) {
            clear_removal_journal();
        }
        return {};
    }

private:
    // Run from our own copy in that folder, our running file steps aside so the folder
    // can go now. Only once the entry is gone: until then the entry's uninstaller
    // stays where the entry says, whatever instant a kill lands. Where it cannot
    // step aside, it stays, and the journal (decided) has the next run finish.
    void step_own_copy_aside()
    {
        const auto plan = platform::plan_step_aside(folder_.path());
        if (!plan) {
            return;
        }
        journal_.stepped_from = plan->original;
        journal_.stepped_to = plan->now;
        if (!write_journal(journal_) || !platform::step_aside(*plan)) {
            journal_.stepped_from.reset();
            journal_.stepped_to.reset();
        }
    }

    // A folder of the user's holding only our files goes with them, so it is held
    // too (it may be another process's current folder).
    bool goes_whole() const
    {
        if (whole_) {
            return true;
        }
        const auto names = platform::list_folder(folder_.path());
        if (!names) {
            return false;
        }
        for (const std::string& name : *names) {
            bool ours = false;
            for (const char* product : kProductFiles) {
                ours = ours || platform::same_windows_path(name, product);
            }
            if (!ours) {
                return false;
            }
        }
        return true;
    }

    std::expected<void, OsError> hold_everything() const
    {
        if (goes_whole()) {
            const auto hold = KESTRUNE_TRY(platform::DeletionHold::take(folder_.path()));
            return {};
        }
        std::vector<platform::DeletionHold> holds;
        for (const char* name : kProductFiles) {
            const std::string file = folder_.file(name);
            if (!platform::path_exists(file)) {
                continue;
            }
            auto hold = KESTRUNE_TRY(platform::DeletionHold::take(file));
            holds.push_back(std::move(hold));
        }
        return {};
    }

    // The uninstall did not happen: everything goes back where it was.
    Outcome put_back(Step step, const OsError& error)
    {
        journal_.decided = false;
        undo_removal(journal_);
        clear_removal_journal();
        return failure(step, error);
    }

    InstallFolder folder_;
    std::span<const std::string> extensions_;
    bool whole_;
    RemovalJournal journal_;
};

// The installer copy that stepped aside into its private temporary folder, and that
// folder: the copy's own run is over.
void remove_stepped_copy(const RemovalJournal& journal)
{
    if (!journal.stepped_to) {
        return;
    }
    (void)platform::delete_file(*journal.stepped_to);
    if (const auto parent = platform::parent_of(*journal.stepped_to)) {
        (void)platform::remove_empty_directory(*parent);
    }
}

} // namespace

bool finish_removal_files(const RemovalJournal& journal)
{
    const auto gone_now = [](const std::string& path) { return !platform::path_exists(path); };
    const std::string program = join_path(journal.folder, kProgramFileName);
    const std::string program_aside = aside_name(program);
    (void)platform::delete_file(program_aside);
    bool done = gone_now(program_aside);
    if (journal.whole_folder) {
        if (platform::path_exists(journal.folder)) {
            (void)platform::remove_tree(journal.folder);
        }
        done = done && gone_now(journal.folder);
    } else {
        for (const char* name : kProductFiles) {
            const std::string file = join_path(journal.folder, name);
            (void)platform::delete_file(file);
            done = done && gone_now(file);
        }
        // What a failed run left under a temporary name goes too, where it can.
        for (const char* name : kLeftoverFiles) {
            (void)platform::delete_file(join_path(journal.folder, name));
        }
        // A folder of the user's own that still holds their files stays.
        (void)platform::remove_empty_directory(journal.folder);
    }
    return done;
}

void undo_removal(const RemovalJournal& journal)
{
    const auto move_back = [](const std::string& original, const std::string& aside) {
        if (platform::path_exists(aside) && !platform::path_exists(original)) {
            (void)platform::move_path(aside, original, false);
        }
    };
    const std::string program = join_path(journal.folder, kProgramFileName);
    move_back(program, aside_name(program));
    if (journal.stepped_from && journal.stepped_to) {
        move_back(*journal.stepped_from, *journal.stepped_to);
    }
    remove_stepped_copy(journal);
}

bool complete_removal(const RemovalJournal& journal, std::span<const std::string> file_extensions)
{
    // The journal stays until this is done, so the order is free: files first, so
    // that the folders the install made are empty when their turn comes.
    const bool files_gone = finish_removal_files(journal);
    remove_stepped_copy(journal);
    return forget_install(file_extensions, journal.folder).has_value() && files_gone;
}

Outcome uninstall_recorded(std::span<const std::string> file_extensions, const std::optional<std::string>& recorded_dir,
                           std::string_view install_dir)
{
    // The record as it stands now that a killed run has been finished; the caller's
    // reading only says whether there was one.
    std::optional<InstallFolder> folder;
    const RecordedDir recorded = inspect_install_record();
    if (recorded.unreadable) {
        return failure(Step::damaged_record, *recorded.unreadable);
    }
    if (recorded.folder || recorded_dir) {
        if (recorded.folder) {
            auto from_record = InstallFolder::from_text(*recorded.folder);
            if (!from_record) {
                return failure(Step::damaged_record, from_record.error());
            }
            folder = std::move(*from_record);
        }
    } else if (auto typed = InstallFolder::from_text(install_dir)) {
        folder = std::move(*typed);
    }
    if (!folder) {
        if (auto forgotten = forget_install(file_extensions, std::nullopt); !forgotten) {
            return failure(Step::records_left, forgotten.error());
        }
        return {};
    }

    if (auto present = platform::require_directory(folder->path()); !present) {
        if (!platform::is_absent(present.error())) {
            return failure(platform::is_not_a_folder(present.error()) ? Step::remove_files : Step::cannot_reach,
                           present.error());
        }
        if (auto volume = volume_answers(folder->path()); !volume) {
            return failure(Step::cannot_reach, volume.error());
        }
        if (auto forgotten = forget_install(file_extensions, folder->path()); !forgotten) {
            return failure(Step::records_left, forgotten.error());
        }
        return {};
    }
    // The program running from the folder would keep it: found before anything changes.
    if (Outcome closed = require_program_closed(*folder); !closed) {
        return closed;
    }
    return Removal(std::move(*folder), file_extensions).run();
}

} // namespace kestrune

// The uninstall as one ordered list of steps (kRemovalSteps), each written once: how it
// is done, undone before the run decided, and completed after a kill once it had.
#include "ops/uninstall.h"

#include <vector>

#include "base/product_files.h"
#include "base/try.h"
#include "ops/command_line.h"
#include "ops/install.h"
#include "ops/install_folder.h"
#include "ops/installed_apps.h"
#include "ops/install_record.h"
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
std::expected<void, OsError> remove_association(const RegistryKey& classes, const std::string& extension)
{
    // Only "not there" is no failure: a key or value that cannot be opened or deleted
    // for any other reason would leave an extension naming a program that is gone.
    const auto absent_is_done = [](std::expected<void, OsError> done) -> std::expected<void, OsError> {
        if (!done && platform::is_absent(done.error())) {
            return {};
        }
        return done;
    };
    const auto key = classes.open_for_all_access(extension);
    if (!key) {
        return absent_is_done(std::unexpected(key.error()));
    }
    if (const auto list = key->open_for_all_access(kOpenWithList)) {
        KESTRUNE_TRY(absent_is_done(list->delete_value(kFileTypeName)));
        if (list->empty()) {
            KESTRUNE_TRY(absent_is_done(key->delete_key(kOpenWithList)));
        }
    } else {
        KESTRUNE_TRY(absent_is_done(std::unexpected(list.error())));
    }
    // A default that is not our file type's name (another program's, or not text)
    // stays as it is; one that cannot be read may be ours.
    const auto current = key->read_string("");
    if (!current && !platform::is_absent(current.error()) && !platform::is_wrong_type(current.error())) {
        return std::unexpected(current.error());
    }
    if (current && *current == kFileTypeName) {
        KESTRUNE_TRY(absent_is_done(key->delete_value("")));
    }
    if (key->empty()) {
        KESTRUNE_TRY(absent_is_done(classes.delete_key(extension)));
    }
    return {};
}

std::expected<void, OsError> remove_file_type(std::span<const std::string> file_extensions)
{
    const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
    if (!classes) {
        return platform::is_absent(classes.error()) ? std::expected<void, OsError>{}
                                                    : std::unexpected(classes.error());
    }
    std::expected<void, OsError> removed;
    for (const std::string& extension : file_extensions) {
        if (removed) {
            removed = remove_association(*classes, extension);
        }
    }
    for (const char* key : {kFileTypeName, kApplicationKey}) {
        if (auto deleted = classes->delete_tree(key); removed && !deleted && !platform::is_absent(deleted.error())) {
            removed = deleted;
        }
    }
    if (const auto applications = classes->open_for_reading(kApplicationsKey); applications && applications->empty()) {
        (void)classes->delete_key(kApplicationsKey);
    }
    platform::notify_associations_changed();
    return removed;
}

// False when one that is empty could not go, or the record's list of them stays: the
// next run tries again. A folder that holds the user's files stays for good.
bool delete_created_folders(const std::vector<std::string>& made)
{
    if (!platform::remove_empty_directories(made)) {
        return false;
    }
    return InstallRecord::forget_created_folders().has_value();
}

// False when the Start menu entry stays: Start would list a program that is gone,
// so the next run tries again. The desktop shortcut is best-effort, as its making.
bool delete_shortcuts(std::string_view folder)
{
    const bool entry_gone = remove_start_menu_entry(folder);
    // The shortcut was saved where the shell says the Desktop is, which need not be
    // under the profile (OneDrive's folder backup moves it): both places are cleared.
    if (const auto profile = platform::environment_variable("USERPROFILE")) {
        (void)platform::delete_file(join_path(join_path(*profile, "Desktop"), kShortcutName));
    }
    if (const auto desktop = platform::desktop_folder()) {
        (void)platform::delete_file(join_path(*desktop, kShortcutName));
    }
    return entry_gone;
}

// Nothing of ours is on the disk any more: only the records (and the Start menu
// entry to the program of `folder`, where one is known) go.
std::expected<void, OsError> forget_install(std::span<const std::string> file_extensions,
                                            std::optional<std::string_view> folder)
{
    if (folder) {
        (void)remove_start_menu_entry(*folder);
    }
    KESTRUNE_TRY(remove_file_type(file_extensions));
    (void)delete_created_folders(InstallRecord::created_folders().value_or(std::vector<std::string>{}));
    KESTRUNE_TRY(InstallRecord::forget_install_dir());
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

// Puts a file back from where it waited, unless something is at its place again.
void move_back(const std::string& original, const std::string& aside)
{
    if (platform::path_exists(aside) && !platform::path_exists(original)) {
        (void)platform::move_path(aside, original, false);
    }
}

// What one uninstall run knows while its steps run.
struct RemovalRun {
    InstallFolder folder;
    std::span<const std::string> extensions;
    RemovalJournal journal;
    // The registry as it was once the run decided, for the run's own undo only: after
    // a kill past that point the uninstall is completed, never undone.
    std::optional<RegistryBefore> before;
    // The files, the created folders' list and the Start menu entry gone: else the
    // journal stays for the next run to finish.
    bool files_gone = true;

    Outcome note(Step step)
    {
        if (auto written = InstallRecord::write(journal); !written) {
            return failure(step, written.error());
        }
        return {};
    }
};

// One change an uninstall makes. It does itself in the run. When the run fails, or a
// kill stopped it before it decided, it is undone from the journal alone, whether or
// not it ran; after a kill once it had decided, it is completed from the journal.
class RemovalStep {
public:
    virtual ~RemovalStep() = default;
    [[nodiscard]] virtual Outcome run(RemovalRun& run) const = 0;
    virtual void undo(const RemovalJournal&, const std::optional<RegistryBefore>& /*the run's own*/) const {}
    // False when something could not go now (the journal then stays for the next run).
    [[nodiscard]] virtual bool complete(const RemovalJournal&, std::span<const std::string> /*extensions*/) const
    {
        return true;
    }
};

// The journal: the folder, and whether it goes whole. Undone last of all.
class NoteRemoval final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override { return run.note(Step::uninstall_journal); }
    void undo(const RemovalJournal&, const std::optional<RegistryBefore>&) const override { InstallRecord::forget_removal_journal(); }
};

// A folder of the user's holding only our files goes with them, so it is held
// too (it may be another process's current folder).
bool goes_whole(const RemovalRun& run)
{
    if (run.journal.whole_folder) {
        return true;
    }
    const auto names = platform::list_folder(run.folder.path());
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

// Every entry that is to go is opened for deletion: one that another process holds
// without allowing that, or a folder that is a process's current one, fails here
// while nothing has changed.
class HoldEverything final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        if (auto held = hold(run); !held) {
            return failure(Step::remove_files, held.error());
        }
        return {};
    }

private:
    static std::expected<void, OsError> hold(const RemovalRun& run)
    {
        if (goes_whole(run)) {
            const auto hold = KESTRUNE_TRY(platform::DeletionHold::take(run.folder.path()));
            return {};
        }
        std::vector<platform::DeletionHold> holds;
        for (const char* name : kProductFiles) {
            const std::string file = run.folder.file(name);
            if (!platform::path_exists(file)) {
                continue;
            }
            auto hold = KESTRUNE_TRY(platform::DeletionHold::take(file));
            holds.push_back(std::move(hold));
        }
        return {};
    }
};

// A running program can still be renamed but not deleted: it steps aside first, and
// comes back when the uninstall does not happen.
class ProgramAside final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        const std::string program = run.folder.file(kProgramFileName);
        if (platform::path_exists(program)) {
            if (auto moved = platform::move_path(program, aside_name(program), false); !moved) {
                return failure(Step::remove_files, moved.error());
            }
        }
        return {};
    }
    void undo(const RemovalJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        const std::string program = join_path(journal.folder, kProgramFileName);
        move_back(program, aside_name(program));
    }
};

// Decided: from here a kill is completed by the next run. What the records hold is
// kept first, to be put back if the run still fails before the program is gone.
class Decide final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        auto before = RegistryBefore::capture(run.extensions);
        if (!before) {
            return failure(Step::uninstall_journal, before.error());
        }
        run.before = std::move(*before);
        auto made = InstallRecord::created_folders();
        if (!made) {
            return failure(Step::uninstall_journal, made.error());
        }
        run.journal.made = std::move(*made);
        run.journal.decided = true;
        return run.note(Step::uninstall_journal);
    }
};

// The records go before any file, so nothing stays listed whose uninstaller is gone.
class ForgetRecords final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        auto forgotten = remove_file_type(run.extensions);
        if (forgotten) {
            forgotten = InstallRecord::forget_install_dir();
        }
        if (forgotten) {
            forgotten = unlist_installed_app();
        }
        if (!forgotten) {
            return failure(Step::forget_records, forgotten.error());
        }
        return {};
    }
    void undo(const RemovalJournal&, const std::optional<RegistryBefore>& before) const override
    {
        if (before) {
            before->restore();
        }
    }
    bool complete(const RemovalJournal&, std::span<const std::string> extensions) const override
    {
        const bool types_gone = remove_file_type(extensions).has_value();
        return InstallRecord::forget_install_dir().has_value() && unlist_installed_app().has_value() && types_gone;
    }
};

// The program, aside since the hold: a failure here still puts everything back.
class DeleteProgram final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        const std::string aside = aside_name(run.folder.file(kProgramFileName));
        if (platform::path_exists(aside)) {
            if (auto deleted = platform::delete_file(aside); !deleted) {
                return failure(Step::remove_files, deleted.error());
            }
        }
        return {};
    }
};

// Run from our own copy in that folder, our running file steps aside so the folder
// can go now. Only once the entry is gone: until then the entry's uninstaller stays
// where the entry says, whatever instant a kill lands. Where it cannot step aside,
// it stays, and the journal (decided) has the next run finish.
class StepOwnCopyAside final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        const auto plan = platform::plan_step_aside(run.folder.path());
        if (!plan) {
            return {};
        }
        run.journal.stepped_from = plan->original;
        run.journal.stepped_to = plan->now;
        if (!InstallRecord::write(run.journal) || !platform::step_aside(*plan)) {
            run.journal.stepped_from.reset();
            run.journal.stepped_to.reset();
        }
        return {};
    }
    void undo(const RemovalJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        if (journal.stepped_from && journal.stepped_to) {
            move_back(*journal.stepped_from, *journal.stepped_to);
        }
        remove_stepped_copy(journal);
    }
    bool complete(const RemovalJournal& journal, std::span<const std::string>) const override
    {
        remove_stepped_copy(journal);
        return true;
    }
};

// The product's files, the folder with them when it is the product's own.
class RemoveFiles final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        run.files_gone = finish_removal_files(run.journal);
        return {};
    }
    bool complete(const RemovalJournal& journal, std::span<const std::string>) const override
    {
        return finish_removal_files(journal);
    }
};

// The folders the install made, when the files left them empty.
class RemoveCreatedFolders final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        run.files_gone = delete_created_folders(run.journal.made) && run.files_gone;
        return {};
    }
    bool complete(const RemovalJournal& journal, std::span<const std::string>) const override
    {
        // A journal noted by an earlier version holds no folders: the record still may.
        return delete_created_folders(journal.made.empty() ? InstallRecord::created_folders().value_or(std::vector<std::string>{})
                                                           : journal.made);
    }
};

class RemoveShortcuts final : public RemovalStep {
public:
    Outcome run(RemovalRun& run) const override
    {
        run.files_gone = delete_shortcuts(run.folder.path()) && run.files_gone;
        return {};
    }
    bool complete(const RemovalJournal& journal, std::span<const std::string>) const override
    {
        return delete_shortcuts(journal.folder);
    }
};

// The uninstall, in order. A new change an uninstall makes is one step above and one
// line here.
const NoteRemoval kNoteRemoval;
const HoldEverything kHoldEverything;
const ProgramAside kProgramAside;
const Decide kDecide;
const ForgetRecords kForgetRecords;
const DeleteProgram kDeleteProgram;
const StepOwnCopyAside kStepOwnCopyAside;
const RemoveFiles kRemoveFiles;
const RemoveCreatedFolders kRemoveCreatedFolders;
const RemoveShortcuts kRemoveShortcuts;
const RemovalStep* const kRemovalSteps[] = {&kNoteRemoval,      &kHoldEverything, &kProgramAside,
                                            &kDecide,           &kForgetRecords,  &kDeleteProgram,
                                            &kStepOwnCopyAside, &kRemoveFiles,    &kRemoveCreatedFolders,
                                            &kRemoveShortcuts};

void undo_removal_steps(std::size_t count, const RemovalJournal& journal, const std::optional<RegistryBefore>& before)
{
    for (std::size_t i = count; i-- > 0;) {
        kRemovalSteps[i]->undo(journal, before);
    }
}

Outcome remove_install(InstallFolder folder, std::span<const std::string> file_extensions)
{
    const bool whole = is_product_folder(folder.path());
    RemovalRun run{std::move(folder), file_extensions, {}, std::nullopt, true};
    run.journal = {run.folder.path(), whole, false, std::nullopt, std::nullopt, {}};
    for (std::size_t i = 0; i < std::size(kRemovalSteps); ++i) {
        if (Outcome done = kRemovalSteps[i]->run(run); !done) {
            // The uninstall did not happen: everything goes back where it was.
            undo_removal_steps(i + 1, run.journal, run.before);
            return done;
        }
    }
    // What could not go now (another process took hold of it meanwhile) stays in
    // the journal for the next run to finish.
    if (run.files_gone) {
        InstallRecord::forget_removal_journal();
    }
    return {};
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

void finish_interrupted_removal(const RemovalJournal& journal, std::span<const std::string> file_extensions)
{
    // Once it had decided, a killed uninstall is finished; before that nothing was
    // deleted, and everything goes back.
    if (!journal.decided) {
        undo_removal_steps(std::size(kRemovalSteps), journal, std::nullopt);
        return;
    }
    bool whole = true;
    for (const RemovalStep* step : kRemovalSteps) {
        whole = step->complete(journal, file_extensions) && whole;
    }
    if (whole) {
        InstallRecord::forget_removal_journal();
    }
}

Outcome uninstall_recorded(std::span<const std::string> file_extensions, const std::optional<std::string>& recorded_dir,
                           std::string_view install_dir)
{
    // The record as it stands now that a killed run has been finished; the caller's
    // reading only says whether there was one.
    std::optional<InstallFolder> folder;
    const RecordedDir recorded = InstallRecord::inspect_install_dir();
    if (recorded.unreadable) {
        return failure(Step::damaged_record, *recorded.unreadable);
    }
    if (recorded.folder || recorded_dir) {
        if (recorded.folder) {
            auto from_record = InstallFolder::from_text(*recorded.folder);
            if (!from_record) {
                return refused(Step::damaged_record, from_record.error());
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
    return remove_install(std::move(*folder), file_extensions);
}

} // namespace kestrune

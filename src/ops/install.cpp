// The install as one ordered list of steps (kInstallSteps), each written once: how it
// is done, undone and completed after a kill.
#include "ops/install.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "base/try.h"
#include "codec/gzip_stream.h"
#include "ops/install_folder.h"
#include "ops/install_record.h"
#include "ops/installed_apps.h"
#include "ops/journal.h"
#include "ops/location.h"
#include "ops/paths.h"
#include "ops/registration.h"
#include "ops/start_menu.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_path.h"

namespace kestrune {

namespace {

using platform::KeySnapshot;
using platform::RegistryKey;

// The unpacked pieces go straight to the file as they come, counted against the
// length the member's trailer states, for a window showing how far the install is.
class FileSink final : public ByteSink {
public:
    FileSink(platform::OutputFile& file, InstallProgress* progress, std::uint64_t expected) noexcept
        : file_(file), progress_(progress), expected_(expected)
    {
    }
    std::expected<void, OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        auto written = file_.write(piece);
        written_ += piece.size();
        if (progress_ != nullptr) {
            progress_->unpacked(written_, expected_);
        }
        return written;
    }

private:
    platform::OutputFile& file_;
    InstallProgress* progress_;
    std::uint64_t expected_;
    std::uint64_t written_ = 0;
};

std::unexpected<Failure> unpack_failure(const UnpackError& error)
{
    struct Cause {
        std::unexpected<Failure> operator()(const PayloadDamage& damage) const
        {
            return failure(Step::unpack, damage.what);
        }
        std::unexpected<Failure> operator()(const OsError& os) const { return failure(Step::unpack, os); }
    };
    return std::visit(Cause{}, error);
}

std::string partial_name(std::string_view final_path)
{
    return std::string(final_path) + kPartialSuffix;
}

std::string backup_name(std::string_view final_path)
{
    return std::string(final_path) + kBackupSuffix;
}

// Unpacks the payload into `partial`, flushed to the disk, and checks its size;
// the step texts are those of the unpacking and the size check.
Outcome unpack_program(std::span<const unsigned char> payload, const std::string& partial, InstallProgress* progress)
{
    auto file = platform::OutputFile::create_or_truncate(partial);
    if (!file) {
        return failure(Step::write_program, file.error());
    }
    FileSink sink(*file, progress, stated_length(payload));
    auto unpacked = unpack_gzip_member(payload, sink);
    if (unpacked) {
        if (auto flushed = file->flush(); !flushed) {
            unpacked = std::unexpected(UnpackError(flushed.error()));
        }
    }
    file->close();
    if (!unpacked) {
        return unpack_failure(unpacked.error());
    }
    const auto size = platform::file_size(partial);
    if (!size || *size < kSmallestProgram) {
        return failure(Step::program_too_small, std::string());
    }
    return {};
}

// Puts the earlier version back under its final name. When the new file never got
// there, both names are links of that one file, and a rename between them (POSIX
// semantics, as under Wine) leaves both: the backup name then simply goes.
void restore_backup(const std::string& backup, const std::string& final_path)
{
    (void)platform::move_path(backup, final_path, true);
    (void)platform::delete_file(backup);
}

// Keeps the earlier version under the backup name (a second link to it where the
// volume has links, else a copy), then moves the new file over the final name in
// one rename.
std::expected<void, OsError> swap_in(const std::string& partial, const std::string& final_path)
{
    const std::string backup = backup_name(final_path);
    (void)platform::delete_file(backup);
    if (platform::path_exists(final_path)) {
        if (!platform::hard_link(final_path, backup)) {
            if (auto copied = platform::copy_file(final_path, backup); !copied) {
                return copied;
            }
        }
    }
    return platform::move_path(partial, final_path, true);
}

std::optional<InstallFolder> recorded_folder()
{
    const auto recorded = read_recorded_install_dir();
    if (!recorded) {
        return std::nullopt;
    }
    auto folder = InstallFolder::from_text(*recorded);
    if (!folder) {
        return std::nullopt;
    }
    return std::move(*folder);
}

// Whether the running installer's file is the one at `path` (a reinstall from the copy).
bool runs_from(const std::expected<std::string, OsError>& running, const std::string& path)
{
    const auto running_full = running ? platform::full_path_name(*running) : std::unexpected(running.error());
    return running_full && platform::same_windows_path(*running_full, path);
}

// What one install run knows while its steps run.
struct InstallRun {
    InstallFolder folder;
    std::span<const std::string> extensions;
    std::span<const unsigned char> payload;
    InstallJournal journal;
    // The registry as it was, for the run's own undo only: a kill never needs it,
    // since nothing but the journal is written before the records, and the records
    // are completed, never undone.
    std::optional<RegistryBefore> before;
    std::expected<std::string, OsError> running = std::unexpected(OsError{});
    bool from_copy = false; // the running installer is the folder's own copy (a repair from it)
    InstallProgress* progress = nullptr;

    // Writes the journal as it stands; the run cannot go on without it.
    Outcome note()
    {
        if (auto written = InstallRecord::write(journal); !written) {
            return failure(Step::install_journal, written.error());
        }
        return {};
    }
};

// One change an install makes. It does itself in the run. When the run fails, or a
// kill stopped it before every file was in place, it is undone from the journal
// alone, whether or not it ran (so a later run can undo it too). When a kill stopped
// the run after that, it is completed from the journal. Once the whole run is done,
// what it kept to be undone goes.
class InstallStep {
public:
    virtual ~InstallStep() = default;
    [[nodiscard]] virtual Outcome run(InstallRun& run) const = 0;
    virtual void undo(const InstallJournal&, const std::optional<RegistryBefore>& /*the run's own*/) const {}
    [[nodiscard]] virtual bool complete(const InstallJournal&, std::span<const std::string> /*extensions*/) const
    {
        return true;
    }
    virtual void tidy(const InstallJournal&) const {}
};

// The journal, and the registry as it was; undone last of all, so that until every
// file is put back the journal stays for a run after a kill.
class NoteJournal final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        auto before = RegistryBefore::capture(run.extensions);
        if (!before) {
            return failure(Step::install_journal, before.error());
        }
        run.before = std::move(*before);
        run.journal.folder = run.folder.path();
        if (const auto previous = recorded_folder(); previous && !(*previous == run.folder)) {
            run.journal.replaces = previous->path();
            auto made = InstallRecord::created_folders();
            if (!made) {
                return failure(Step::install_journal, made.error());
            }
            run.journal.replaced_made = std::move(*made);
        }
        return run.note();
    }
    void undo(const InstallJournal&, const std::optional<RegistryBefore>& before) const override
    {
        if (before) {
            before->restore();
        }
        InstallRecord::forget_install_journal();
    }
    void tidy(const InstallJournal&) const override
    {
        InstallRecord::forget_install_journal();
        platform::notify_associations_changed();
    }
};

// The folder and its missing parents. They are in the journal before the first is
// made, so that a failure or a kill at any point takes away again whichever of them
// exist and are empty. The stale file of older versions goes.
class MakeFolders final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        // Noted before anything is made, for a kill in between: only folders known
        // to be missing. One whose lookup failed otherwise may be the user's own, and
        // an uninstall takes away what is noted here once it is empty.
        std::vector<std::string> missing;
        for (std::optional<std::string_view> at = run.folder.path(); at && !at->empty();
             at = platform::parent_of(*at)) {
            const auto there = platform::require_directory(*at);
            if (there || !platform::is_absent(there.error())) {
                break;
            }
            missing.insert(missing.begin(), std::string(*at));
        }
        if (!missing.empty()) {
            run.journal.made = missing;
            if (Outcome noted = run.note(); !noted) {
                return noted;
            }
        }
        std::vector<std::string> made;
        const auto created = platform::create_directories(run.folder.path(), &made);
        // Of those, the ones this run made (another process may have been first).
        std::erase_if(run.journal.made,
                      [&made](const std::string& folder) { return std::ranges::find(made, folder) == made.end(); });
        if (!created) {
            return failure(Step::create_folder, created.error());
        }
        const std::string stale = run.folder.file(kStaleProgramFileName);
        if (platform::path_exists(stale)) {
            (void)platform::delete_file(stale);
        }
        return {};
    }
    void undo(const InstallJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        (void)platform::remove_empty_directories(journal.made);
    }
};

// The program, unpacked beside its final name.
class UnpackProgram final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        const std::string program = run.folder.file(kProgramFileName);
        const std::string setup_copy = run.folder.file(kSetupCopyName);
        run.running = platform::own_executable_path();
        run.from_copy = runs_from(run.running, setup_copy);
        if (auto replaceable = platform::check_replaceable(program); !replaceable) {
            return failure(Step::write_program, replaceable.error());
        }
        // The copy too, before anything of it changes: a copy held by another process
        // fails the run here, with no earlier version under a temporary name that the
        // held file would keep from going back.
        if (!run.from_copy && platform::path_exists(setup_copy)) {
            if (auto replaceable = platform::check_replaceable(setup_copy); !replaceable) {
                return failure(Step::copy_installer, replaceable.error());
            }
        }
        return unpack_program(run.payload, partial_name(program), run.progress);
    }
    void undo(const InstallJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        (void)platform::delete_file(partial_name(join_path(journal.folder, kProgramFileName)));
    }
};

// The copy of the running installer that the Installed-apps entry starts, beside its
// final name; nothing when the running installer is that copy already.
class CopyInstaller final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        if (run.from_copy) {
            return {};
        }
        const std::string partial = partial_name(run.folder.file(kSetupCopyName));
        auto copied = run.running ? platform::copy_file(*run.running, partial) : std::unexpected(run.running.error());
        if (copied) {
            copied = platform::flush_file(partial);
        }
        if (!copied) {
            return failure(Step::copy_installer, copied.error());
        }
        if (run.progress != nullptr) {
            run.progress->reached(0.97f);
        }
        return {};
    }
    void undo(const InstallJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        (void)platform::delete_file(partial_name(join_path(journal.folder, kSetupCopyName)));
    }
};

// The new files over the final names, the earlier versions kept as backups until
// the run is done. Undone: each earlier version back, or a file that had none gone.
class SwapInFiles final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        const std::string program = run.folder.file(kProgramFileName);
        const std::string setup_copy = run.folder.file(kSetupCopyName);
        for (const std::string& final_path : {program, setup_copy}) {
            if (!platform::path_exists(final_path)) {
                run.journal.fresh.push_back(final_path);
            }
        }
        run.journal.stage = InstallStage::files;
        if (Outcome noted = run.note(); !noted) {
            return noted;
        }
        if (auto swapped = swap_in(partial_name(program), program); !swapped) {
            return failure(Step::write_program, swapped.error());
        }
        if (!run.from_copy) {
            if (auto swapped = swap_in(partial_name(setup_copy), setup_copy); !swapped) {
                return failure(Step::copy_installer, swapped.error());
            }
        }
        return {};
    }
    void undo(const InstallJournal& journal, const std::optional<RegistryBefore>&) const override
    {
        if (journal.stage == InstallStage::preparing) {
            return;
        }
        for (const char* name : {kProgramFileName, kSetupCopyName}) {
            const std::string final_path = join_path(journal.folder, name);
            const std::string backup = backup_name(final_path);
            if (platform::path_exists(backup)) {
                restore_backup(backup, final_path);
                continue;
            }
            for (const std::string& fresh : journal.fresh) {
                if (platform::same_windows_path(fresh, final_path)) {
                    (void)platform::delete_file(final_path);
                }
            }
        }
    }
    void tidy(const InstallJournal& journal) const override
    {
        for (const char* name : {kProgramFileName, kSetupCopyName}) {
            (void)platform::delete_file(backup_name(join_path(journal.folder, name)));
        }
    }
};

// The records: file type, install record, Installed-apps entry. From here a kill is
// completed, never undone; a failure here is undone with the registry as it was
// (the journal's own step puts it back, last).
class WriteRecords final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        run.journal.stage = InstallStage::records;
        if (Outcome noted = run.note(); !noted) {
            return noted;
        }
        return write_install_records(run.folder, run.extensions, run.journal.made);
    }
    bool complete(const InstallJournal& journal, std::span<const std::string> extensions) const override
    {
        const auto folder = InstallFolder::from_text(journal.folder);
        return folder && write_install_records(*folder, extensions, journal.made).has_value();
    }
};

// The Start menu entry. Last, once nothing after it can fail the run, so an undone
// run never leaves one; the program works without it, so a Start menu that refuses
// it does not undo the install.
class StartMenuEntry final : public InstallStep {
public:
    Outcome run(InstallRun& run) const override
    {
        (void)save_start_menu_entry(run.folder);
        return {};
    }
    bool complete(const InstallJournal& journal, std::span<const std::string>) const override
    {
        if (const auto folder = InstallFolder::from_text(journal.folder)) {
            (void)save_start_menu_entry(*folder);
        }
        return true;
    }
};

// An earlier install in another folder loses its files (and the folders it made,
// when empty) once this one is whole.
class RetireEarlierInstall final : public InstallStep {
public:
    Outcome run(InstallRun&) const override { return {}; }
    void tidy(const InstallJournal& journal) const override
    {
        if (journal.replaces) {
            remove_product_files(*journal.replaces);
            (void)platform::remove_empty_directories(journal.replaced_made);
        }
    }
};

// The install, in order. A new change an install makes is one step above and one
// line here.
const NoteJournal kNoteJournal;
const MakeFolders kMakeFolders;
const UnpackProgram kUnpackProgram;
const CopyInstaller kCopyInstaller;
const SwapInFiles kSwapInFiles;
const WriteRecords kWriteRecords;
const StartMenuEntry kStartMenuEntry;
const RetireEarlierInstall kRetireEarlierInstall;
const InstallStep* const kInstallSteps[] = {&kNoteJournal,  &kMakeFolders,  &kUnpackProgram,  &kCopyInstaller,
                                            &kSwapInFiles,  &kWriteRecords, &kStartMenuEntry, &kRetireEarlierInstall};

// Undoes, in reverse, the first `count` steps (all of them after a kill: each undo
// acts only on what the journal says was done).
void undo_steps(std::size_t count, const InstallJournal& journal, const std::optional<RegistryBefore>& before)
{
    for (std::size_t i = count; i-- > 0;) {
        kInstallSteps[i]->undo(journal, before);
    }
}

// In reverse too: the journal's own step goes last, so that a kill meanwhile still
// finds what is left to tidy.
void tidy_steps(const InstallJournal& journal)
{
    for (std::size_t i = std::size(kInstallSteps); i-- > 0;) {
        kInstallSteps[i]->tidy(journal);
    }
}

} // namespace

Outcome write_install_records(const InstallFolder& folder, std::span<const std::string> file_extensions,
                              const std::vector<std::string>& made)
{
    const std::string program = folder.file(kProgramFileName);
    if (Outcome registered = register_install(folder.path(), program, file_extensions); !registered) {
        return registered;
    }
    // A reinstall into the same folder creates nothing: what the first one made stays listed.
    if (!made.empty()) {
        if (auto written = InstallRecord::save_created_folders(made); !written) {
            return failure(Step::save_record, written.error());
        }
    }
    if (auto listed = list_installed_app(folder.path(), program); !listed) {
        return failure(Step::list_app, listed.error());
    }
    return {};
}

Outcome require_room(const InstallFolder& folder, std::span<const unsigned char> payload)
{
    std::uint64_t needed = stated_length(payload);
    const std::string setup_copy = folder.file(kSetupCopyName);
    if (const auto running = platform::own_executable_path(); running && !runs_from(running, setup_copy)) {
        if (const auto size = platform::file_size(*running)) {
            needed += *size;
        }
    }
    const auto available = platform::space_available(folder.path());
    if (!available || *available >= needed) {
        return {};
    }
    Failure full{Step::no_room, std::nullopt, {}, 0, {}, folder.path()};
    full.needed = needed;
    full.available = *available;
    return std::unexpected(std::move(full));
}

Outcome install_into(const InstallFolder& folder, std::span<const unsigned char> payload,
                     std::span<const std::string> file_extensions, InstallProgress* progress)
{
    InstallRun run{folder, file_extensions, payload, {}, std::nullopt, std::unexpected(OsError{}), false, progress};
    for (std::size_t i = 0; i < std::size(kInstallSteps); ++i) {
        if (Outcome done = kInstallSteps[i]->run(run); !done) {
            undo_steps(i + 1, run.journal, run.before);
            return done;
        }
    }
    tidy_steps(run.journal);
    if (progress != nullptr) {
        progress->reached(1.0f);
    }
    return {};
}

void finish_interrupted_install(const InstallJournal& journal, std::span<const std::string> file_extensions)
{
    // With every file in place, a killed install is completed; before that, undone.
    if (journal.stage != InstallStage::records) {
        undo_steps(std::size(kInstallSteps), journal, std::nullopt);
        return;
    }
    bool whole = true;
    for (const InstallStep* step : kInstallSteps) {
        whole = step->complete(journal, file_extensions) && whole;
    }
    // What could not be completed now stays in the journal for the next run.
    if (whole) {
        tidy_steps(journal);
    }
}

void remove_product_files(std::string_view folder_text)
{
    const auto folder = InstallFolder::from_text(folder_text);
    if (!folder) {
        return;
    }
    for (const char* name : kProductFiles) {
        (void)platform::delete_file(folder->file(name));
    }
    for (const char* name : kLeftoverFiles) {
        (void)platform::delete_file(folder->file(name));
    }
    (void)platform::remove_empty_directory(folder->path());
}

} // namespace kestrune

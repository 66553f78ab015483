#include "ops/install.h"

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "base/try.h"
#include "codec/gzip_stream.h"
#include "ops/install_folder.h"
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

// The unpacked pieces go straight to the file as they come.
class FileSink final : public ByteSink {
public:
    explicit FileSink(platform::OutputFile& file) noexcept : file_(file) {}
    std::expected<void, OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        return file_.write(piece);
    }

private:
    platform::OutputFile& file_;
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

// Steps already done, undone in reverse unless the whole run succeeds.
class UndoList {
public:
    UndoList() = default;
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;
    ~UndoList()
    {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            (*step)();
        }
    }
    void add(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
    void commit() noexcept { steps_.clear(); }

private:
    std::vector<std::function<void()>> steps_;
};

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
Outcome unpack_program(std::span<const unsigned char> payload, const std::string& partial)
{
    auto file = platform::OutputFile::create_or_truncate(partial);
    if (!file) {
        return failure(Step::write_program, file.error());
    }
    FileSink sink(*file);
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
// one rename. Undone: the earlier version back, or no file at all.
std::expected<void, OsError> swap_in(const std::string& partial, const std::string& final_path, UndoList& undo)
{
    const std::string backup = backup_name(final_path);
    (void)platform::delete_file(backup);
    const bool had_version = platform::path_exists(final_path);
    if (had_version) {
        if (!platform::hard_link(final_path, backup)) {
            if (auto copied = platform::copy_file(final_path, backup); !copied) {
                return copied;
            }
        }
    }
    undo.add([backup, final_path, had_version] {
        if (had_version) {
            restore_backup(backup, final_path);
        } else {
            (void)platform::delete_file(final_path);
        }
    });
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

class Installation {
public:
    Installation(InstallFolder folder, std::span<const std::string> file_extensions)
        : folder_(std::move(folder)), extensions_(file_extensions)
    {
    }

    Outcome run(std::span<const unsigned char> payload)
    {
        auto before = RegistryBefore::capture(extensions_);
        if (!before) {
            return failure(Step::install_journal, before.error());
        }
        undo_.add([before = std::move(*before)] { before.restore(); });

        journal_.folder = folder_.path();
        if (const auto previous = recorded_folder(); previous && !(*previous == folder_)) {
            journal_.replaces = previous->path();
            journal_.replaced_made = read_created_folders();
        }
        if (Outcome noted = note_journal(); !noted) {
            return noted;
        }

        if (Outcome prepared = prepare_folder(); !prepared) {
            return prepared;
        }
        const std::string program = folder_.file(kProgramFileName);
        const std::string setup_copy = folder_.file(kSetupCopyName);
        const auto running = platform::own_executable_path();
        const bool from_copy = runs_from(running, setup_copy);
        if (auto replaceable = platform::check_replaceable(program); !replaceable) {
            return failure(Step::write_program, replaceable.error());
        }
        // The copy too, before anything of it changes: a copy held by another process
        // fails the run here, with no earlier version under a temporary name that the
        // held file would keep from going back.
        if (!from_copy && platform::path_exists(setup_copy)) {
            if (auto replaceable = platform::check_replaceable(setup_copy); !replaceable) {
                return failure(Step::copy_installer, replaceable.error());
            }
        }
        const std::string program_partial = partial_name(program);
        undo_.add([program_partial] { (void)platform::delete_file(program_partial); });
        if (Outcome unpacked = unpack_program(payload, program_partial); !unpacked) {
            return unpacked;
        }
        const auto copy = copy_installer(running, from_copy, setup_copy);
        if (!copy) {
            return failure(Step::copy_installer, copy.error());
        }

        for (const std::string& final_path : {program, setup_copy}) {
            if (!platform::path_exists(final_path)) {
                journal_.fresh.push_back(final_path);
            }
        }
        journal_.stage = InstallStage::files;
        if (Outcome noted = note_journal(); !noted) {
            return noted;
        }
        if (auto swapped = swap_in(program_partial, program, undo_); !swapped) {
            return failure(Step::write_program, swapped.error());
        }
        if (*copy) {
            if (auto swapped = swap_in(**copy, setup_copy, undo_); !swapped) {
                return failure(Step::copy_installer, swapped.error());
            }
        }

        journal_.stage = InstallStage::records;
        if (Outcome noted = note_journal(); !noted) {
            return noted;
        }
        if (Outcome recorded = write_install_records(folder_, extensions_, journal_.made); !recorded) {
            return recorded;
        }
        undo_.commit();
        finish_install(journal_);
        return {};
    }

private:
    // Writes the journal as it stands; the run cannot go on without it.
    Outcome note_journal()
    {
        if (auto written = write_journal(journal_); !written) {
            return failure(Step::install_journal, written.error());
        }
        return {};
    }

    // Creates the folder (its parents too). The folders about to be made are in the
    // journal before the first is made, so that a failure or a kill at any point
    // takes away again whichever of them exist and are empty; then the stale file goes.
    Outcome prepare_folder()
    {
        std::vector<std::string> missing;
        for (std::optional<std::string_view> at = folder_.path(); at && !at->empty() && !platform::path_exists(*at);
             at = platform::parent_of(*at)) {
            missing.insert(missing.begin(), std::string(*at));
        }
        if (!missing.empty()) {
            journal_.made = missing;
            if (Outcome noted = note_journal(); !noted) {
                return noted;
            }
            undo_.add([missing] { platform::remove_empty_directories(missing); });
        }
        if (const auto created = platform::create_directories(folder_.path()); !created) {
            return failure(Step::create_folder, created.error());
        }
        const std::string stale = folder_.file(kStaleProgramFileName);
        if (platform::path_exists(stale)) {
            (void)platform::delete_file(stale);
        }
        return {};
    }

    // The copy of the running installer that the Installed-apps entry starts, under
    // its temporary name; nothing when the running installer is that copy already.
    std::expected<std::optional<std::string>, OsError> copy_installer(
        const std::expected<std::string, OsError>& running, bool from_copy, const std::string& setup_copy)
    {
        if (from_copy) {
            return std::nullopt;
        }
        const std::string& source = KESTRUNE_TRY(running);
        const std::string partial = partial_name(setup_copy);
        undo_.add([partial] { (void)platform::delete_file(partial); });
        KESTRUNE_TRY(platform::copy_file(source, partial));
        KESTRUNE_TRY(platform::flush_file(partial));
        return partial;
    }

    InstallFolder folder_;
    std::span<const std::string> extensions_;
    InstallJournal journal_;
    UndoList undo_;
};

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
        const auto record = RegistryKey::current_user().create(kInstallRecordKey);
        auto written = record ? record->set_lines(kCreatedFoldersValue, made) : std::unexpected(record.error());
        if (!written) {
            return failure(Step::save_record, written.error());
        }
    }
    if (auto listed = list_installed_app(folder.path(), program); !listed) {
        return failure(Step::list_app, listed.error());
    }
    // Last, once nothing after it can fail the run: a run undone never leaves an
    // entry behind, and a killed one is completed with it. Without one the program
    // still works, so a Start menu that refuses it does not undo the install.
    (void)save_start_menu_entry(folder);
    return {};
}

void finish_install(const InstallJournal& journal)
{
    for (const char* name : {kProgramFileName, kSetupCopyName}) {
        (void)platform::delete_file(backup_name(join_path(journal.folder, name)));
    }
    if (journal.replaces) {
        remove_product_files(*journal.replaces);
        platform::remove_empty_directories(journal.replaced_made);
    }
    clear_install_journal();
    platform::notify_associations_changed();
}

void undo_install_files(const InstallJournal& journal)
{
    for (const char* name : {kProgramFileName, kSetupCopyName}) {
        const std::string final_path = join_path(journal.folder, name);
        (void)platform::delete_file(partial_name(final_path));
        if (journal.stage != InstallStage::files) {
            continue;
        }
        const std::string backup = backup_name(final_path);
        if (platform::path_exists(backup)) {
            restore_backup(backup, final_path);
        } else {
            for (const std::string& fresh : journal.fresh) {
                if (platform::same_windows_path(fresh, final_path)) {
                    (void)platform::delete_file(final_path);
                }
            }
        }
    }
    platform::remove_empty_directories(journal.made);
}

Outcome install_into(const InstallFolder& folder, std::span<const unsigned char> payload,
                     std::span<const std::string> file_extensions)
{
    return Installation(folder, file_extensions).run(payload);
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

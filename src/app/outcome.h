#pragma once
// An operation that can fail gives success or a Failure: which step failed and why
// (the system's error, or what was found wrong). The Spanish text a user reads and
// the exit code a deployment tool reads are both chosen from it, each in one place
// (ops/failure_text, app/run_options), so the two can never tell different stories.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/os_error.h"

namespace kestrune {

enum class Step : std::uint8_t {
    unnamed,             // a failure whose step nobody named (the tests' fakes)
    folder_refused,      // the folder text can never be an install folder (detail: why)
    setup_busy,          // another run of this user's held the setup lock for the whole wait
    setup_lock,          // the setup lock could not be taken at all
    install_journal,     // the journal, or the registry as it was before the run
    create_folder,       // the install folder or one of its parents
    write_program,       // kestrune.exe could not be made or replaced
    unpack,              // the carried program: damage found (detail) or a write refused (os)
    program_too_small,   // the unpacked program is not a program
    copy_installer,      // the installer's copy that the uninstall needs
    save_record,         // the install record (InstallDir, CreatedFolders): the install was undone
    list_app,            // the Installed-apps entry: the install was undone
    uninstall_journal,   // the uninstall's journal: nothing was removed
    remove_files,        // a file or the folder is held or refused: everything put back
    forget_records,      // the records could not be deleted: everything put back
    records_left,        // the folder was gone already, a record could not be deleted
    cannot_reach,        // the recorded folder's drive or share does not answer
    damaged_record,      // the install record does not name a whole folder (detail: why)
    program_open,        // the installed program is running (folder, count)
    newer_installed,     // a newer version is installed (detail: its version); nothing changed
    damaged_installer,   // the installer's own file is not the one built (detail: why); nothing changed
    no_room,             // the volume has less room than the install writes (needed, available); nothing changed
};

// Why a folder text can never be an install folder (folder_refused: the one given;
// damaged_record: the one recorded).
enum class FolderRefusal : std::uint8_t {
    empty,        // nothing but white space
    relative,     // no drive or share to start from
    altered_name, // a name ending in a dot or a space, which Windows would change
    unreadable,   // Windows could not make a full path of it (os: why)
    too_long,     // the program and its uninstaller could not be started from it
    drive_root,   // the root of a drive or a share (folder: as Windows names it)
};

struct Failure {
    Step step = Step::unnamed;
    std::optional<OsError> os;  // the system call that failed, where one did
    std::string detail;         // what was found wrong, where nothing failed in the system (newer_installed: the version)
    unsigned count = 0;         // program_open: how many processes run it
    std::string message;        // the text the user reads, set where the failure leaves the operations
    std::string folder;         // program_open: the folder it runs from; drive_root: the folder refused
    std::optional<FolderRefusal> refusal = std::nullopt; // folder_refused, damaged_record: why the folder can be none
    std::uint64_t needed = 0;    // no_room: the bytes the install would write
    std::uint64_t available = 0; // no_room: the bytes this user may still write there
};

using Outcome = std::expected<void, Failure>;

inline std::unexpected<Failure> failure(Step step, OsError os)
{
    return std::unexpected(Failure{step, os, {}, 0, {}, {}});
}

inline std::unexpected<Failure> failure(Step step, std::string detail)
{
    return std::unexpected(Failure{step, std::nullopt, std::move(detail), 0, {}, {}});
}

// A failure already told in words (the flow's tests script these).
inline std::unexpected<Failure> failure(std::string message)
{
    return std::unexpected(Failure{Step::unnamed, std::nullopt, {}, 0, std::move(message), {}});
}

} // namespace kestrune

#pragma once
// Files and folders, by UTF-8 path.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

// Whether the path can be opened for its attributes (a file or a folder).
[[nodiscard]] bool path_exists(std::string_view path);

// The size of the file at `path`, read through its handle's information.
[[nodiscard]] std::expected<std::uint64_t, OsError> file_size(std::string_view path);

// The bytes this user may still write on the volume that holds `path`, or would hold
// it: a folder not made yet is asked of the nearest of its parents that is there
// (GetDiskFreeSpaceExW, quotas included).
[[nodiscard]] std::expected<std::uint64_t, OsError> space_available(std::string_view path);

// Creates the folder and every missing parent; a folder that exists is success.
// `created`, when given, receives each folder this call made, outermost first, also
// when a later one fails (so they can be taken away again).
[[nodiscard]] std::expected<void, OsError> create_directories(std::string_view path,
                                                              std::vector<std::string>* created = nullptr);

// Success when the path is a folder; ERROR_DIRECTORY when it is something else;
// the lookup's own error when it cannot be read.
[[nodiscard]] std::expected<void, OsError> require_directory(std::string_view path);

// Removes a folder with everything in it: read-only entries too; a junction or
// symbolic link is removed itself, never followed; an entry that vanishes meanwhile
// counts as removed; long paths work. Stops at the first entry that cannot be
// removed, with its error. A path that is not a folder fails with ERROR_DIRECTORY.
[[nodiscard]] std::expected<void, OsError> remove_tree(std::string_view path);

// RemoveDirectoryW: only an empty folder goes.
[[nodiscard]] std::expected<void, OsError> remove_empty_directory(std::string_view path);

// Each of `folders` (outermost first, as create_directories lists what it made)
// that is empty, the innermost first; the others stay. False when one that is
// there and empty could not be removed (held, refused): worth a later try.
bool remove_empty_directories(const std::vector<std::string>& folders);

// DeleteFileW.
[[nodiscard]] std::expected<void, OsError> delete_file(std::string_view path);

// The names of the entries of a folder ("." and ".." left out), in the order the
// file system gives them.
[[nodiscard]] std::expected<std::vector<std::string>, OsError> list_folder(std::string_view path);

// A whole file's bytes.
[[nodiscard]] std::expected<std::vector<unsigned char>, OsError> read_file(std::string_view path);

// Appends `text` and a line break to the file, creating it if needed.
[[nodiscard]] std::expected<void, OsError> append_line(std::string_view path, std::string_view text);

// MoveFileExW, written through before it returns; a file replaces what `to` names
// when `replace` says so (folders never do). Same volume only: a rename.
[[nodiscard]] std::expected<void, OsError> move_path(std::string_view from, std::string_view to, bool replace);

// Whether the file could be replaced now: it is opened for writing and deletion
// with every sharing, which fails while another process holds it without sharing
// those (a running program, a file open elsewhere). A file that is not there is fine.
[[nodiscard]] std::expected<void, OsError> check_replaceable(std::string_view path);

// CreateHardLinkW: a second name for the same file.
[[nodiscard]] std::expected<void, OsError> hard_link(std::string_view existing, std::string_view link);

// Writes the file's data through to the disk (FlushFileBuffers on a handle of its own).
[[nodiscard]] std::expected<void, OsError> flush_file(std::string_view path);

// A file and every entry under a folder, each opened for deletion and held that
// way: Windows lets a file or folder be removed only when every other handle to it
// allows that, so holding them all proves everything can go before anything does.
// Entries that are held elsewhere without delete sharing, or running, fail here.
class DeletionHold {
public:
    [[nodiscard]] static std::expected<DeletionHold, OsError> take(std::string_view path);
    void release() noexcept { handles_.clear(); }

private:
    std::vector<UniqueFile> handles_;
};

// CopyFileW, replacing what `to` names.
[[nodiscard]] std::expected<void, OsError> copy_file(std::string_view from, std::string_view to);

// A file created or truncated for writing, shared for reading, writing and deletion,
// so a deletion requested while it is open takes effect when it is closed.
class OutputFile {
public:
    [[nodiscard]] static std::expected<OutputFile, OsError> create_or_truncate(std::string_view path);

    // Writes all of `bytes`; gives the error code of a failed or short write.
    [[nodiscard]] std::expected<void, OsError> write(std::span<const unsigned char> bytes) noexcept;

    // FlushFileBuffers: the data is on the disk before the file takes its final name.
    [[nodiscard]] std::expected<void, OsError> flush() noexcept;

    void close() noexcept { file_.reset(); }

private:
    friend std::expected<void, OsError> append_line(std::string_view path, std::string_view text);
    explicit OutputFile(UniqueFile file) noexcept : file_(std::move(file)) {}
    UniqueFile file_;
};

} // namespace kestrune::platform

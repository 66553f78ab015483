#include "platform/files.h"

#include <windows.h>

#include "base/try.h"
#include "platform/environment.h"
#include "platform/faults.h"
#include "platform/path_rules.h"
#include "platform/system_path.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>

namespace kestrune::platform {

namespace {

// Runs a Win32 call that takes a path and answers FALSE on failure, on the system
// form of `path`.
template <typename Call>
std::expected<void, OsError> on_system_path(std::string_view path, const char* call_name, Call call)
{
    const auto target = KESTRUNE_TRY(system_path(path));
    // The failure is read straight after the call, because another Win32 call in between could
    // overwrite the thread's last error.
    if (call(target.c_str()) == FALSE) {
        return last_failure(call_name);
    }
    return {};
}

// Runs a Win32 call that takes two paths and answers FALSE on failure, on their
// system forms.
template <typename Call>
std::expected<void, OsError> on_system_paths(std::string_view from, std::string_view to, const char* call_name,
                                             Call call)
{
    const auto source = KESTRUNE_TRY(system_path(from));
    const auto target = KESTRUNE_TRY(system_path(to));
    if (call(source.c_str(), target.c_str()) == FALSE) {
        return last_failure(call_name);
    }
    return {};
}

// CreateFileW on the system form of `path`.
std::expected<UniqueFile, OsError> open_file(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                                             DWORD flags)
{
    const auto target = KESTRUNE_TRY(system_path(path));
    UniqueFile file(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, target.c_str(), access, share,
                                  /*security attributes: default*/ nullptr, disposition, flags,
                                  /*template: none*/ nullptr));
    if (!file) {
        return last_failure("CreateFileW");
    }
    return file;
}

// Asking the handle rather than the path ties the answer to the file that was opened, even if its
// name passes to another file meanwhile; read_file sizes its buffer from this.
std::expected<BY_HANDLE_FILE_INFORMATION, OsError> information_of(const UniqueFile& file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (KESTRUNE_CALL(FALSE, GetFileInformationByHandle, file.get(), &info) == FALSE) {
        return last_failure("GetFileInformationByHandle");
    }
    return info;
}

// What the system knows of a path, read through a handle opened for attributes.
std::expected<BY_HANDLE_FILE_INFORMATION, OsError> file_information(std::string_view path)
{
    // No access rights asked: attributes only. Backup semantics opens folders too.
    const auto file = KESTRUNE_TRY(open_file(path, /*access: attributes only*/ 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS));
    return information_of(file);
}

// Whether the path is a folder (a link to a folder counts as one).
bool is_directory(std::string_view path)
{
    // A failed lookup counts as "not a folder", so create_directories goes on to report its own
    // CreateDirectoryW error instead of this one.
    const auto info = file_information(path);
    return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<void, OsError> create_one(std::string_view path)
{
    return on_system_path(path, "CreateDirectoryW", [](const wchar_t* target) {
        return KESTRUNE_CALL(FALSE, CreateDirectoryW, target, /*security attributes: default*/ nullptr);
    });
}

} // namespace

std::expected<void, OsError> require_directory(std::string_view path)
{
    // The lookup opens a link's target, so a junction to a folder passes and a link whose target
    // is gone fails with the open's error.
    const auto info = KESTRUNE_TRY(file_information(path));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(OsError{ERROR_DIRECTORY, "require_directory"});
    }
    return {};
}

std::expected<void, OsError> remove_empty_directory(std::string_view path)
{
    return on_system_path(path, "RemoveDirectoryW",
                          [](const wchar_t* target) { return KESTRUNE_CALL(FALSE, RemoveDirectoryW, target); });
}

bool remove_empty_directories(const std::vector<std::string>& folders)
{
    bool done = true;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (const auto removed = remove_empty_directory(*folder); !removed) {
            // Holding files (the user's) it stays for good, and gone is gone.
            const DWORD code = removed.error().code;
            done = done && (code == ERROR_DIR_NOT_EMPTY || is_absent(removed.error()));
        }
    }
    return done;
}

// Any failed lookup gives false, not only a missing name: a link with no target or a path that may
// not be opened also reads as absent.
bool path_exists(std::string_view path)
{
    return file_information(path).has_value();
}

std::expected<std::uint64_t, OsError> file_size(std::string_view path)
{
    const auto info = KESTRUNE_TRY(file_information(path));
    // The size comes in two 32-bit halves, and the high one must be widened before the shift: high
    // 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::expected<std::uint64_t, OsError> space_available(std::string_view path)
{
#ifdef KESTRUNE_FAULT_INJECTION
    // Test builds only: room a test claims, so that a disk filling during the run (the
    // rollback's case) can be staged on a disk that is small from the start.
    if (const auto claimed = environment_variable("KESTRUNE_TEST_SPACE_AVAILABLE")) {
        return std::strtoull(claimed->c_str(), nullptr, 10);
    }
#endif
    std::string folder(path);
    for (;;) {
        auto target = KESTRUNE_TRY(system_path(folder));
        // A share's name must end in a separator to be asked; a local folder takes one too.
        if (target.empty() || target.back() != L'\\') {
            target += L'\\';
        }
        ULARGE_INTEGER available{};
        if (KESTRUNE_CALL(FALSE, GetDiskFreeSpaceExW, target.c_str(), &available, /*total: not asked*/ nullptr,
                          /*free to all users: not asked*/ nullptr) != FALSE) {
            return available.QuadPart;
        }
        const OsError error = last_os_error("GetDiskFreeSpaceExW");
        const std::size_t root = root_length(folder);
        if (!is_absent(error) || root == 0 || folder.size() <= root) {
            return std::unexpected(error);
        }
        const std::size_t slash = folder.find_last_of("\\/");
        folder.resize(slash == std::string::npos || slash < root ? root : slash);
    }
}

// Tries the full path first and climbs only when a parent is missing. With only a present, a\b\c
// fails, the recursion makes and notes a\b, and the second try makes and notes a\b\c. Parents are
// thus noted before children, the order remove_empty_directories depends on.
std::expected<void, OsError> create_directories(std::string_view path, std::vector<std::string>* made)
{
    if (path.empty()) {
        return {};
    }
    const auto note = [made, path] {
        if (made != nullptr) {
            made->emplace_back(path);
        }
    };
    auto created = create_one(path);
    if (created) {
        note();
        return {};
    }
    // These two codes mean that a parent is missing, which the code below can mend; any other code
    // is settled here.
    if (created.error().code != ERROR_PATH_NOT_FOUND && created.error().code != ERROR_FILE_NOT_FOUND) {
        // Already there as a folder is success; a file of that name, or any other
        // failure, is reported.
        if (is_directory(path)) {
            return {};
        }
        return created;
    }
    // With no parent left to create, as at a root that does not exist, the first error is the
    // answer and the recursion ends.
    const auto parent = parent_of(path);
    if (!parent) {
        return created;
    }
    if (auto parents = create_directories(*parent, made); !parents) {
        return parents;
    }
    created = create_one(path);
    if (created) {
        note();
        return {};
    }
    // Someone else may have made the folder between the two tries. That is success, but it is not
    // noted, so the caller's clean-up does not claim a folder this call did not make.
    if (is_directory(path)) {
        return {};
    }
    return created;
}

std::expected<void, OsError> delete_file(std::string_view path)
{
    return on_system_path(path, "DeleteFileW",
                          [](const wchar_t* target) { return KESTRUNE_CALL(FALSE, DeleteFileW, target); });
}

std::expected<std::vector<std::string>, OsError> list_folder(std::string_view path)
{
    const auto target = KESTRUNE_TRY(system_path(path));
    WIN32_FIND_DATAW entry{};
    // The pattern lists what is in the folder rather than the folder itself, and FindExInfoBasic
    // skips looking up short names, which are not used here.
    const UniqueFind found(KESTRUNE_CALL(INVALID_HANDLE_VALUE, FindFirstFileExW, (target + L"\\*").c_str(),
                                         FindExInfoBasic, &entry, FindExSearchNameMatch, /*filter: none*/ nullptr,
                                         /*flags: none*/ 0));
    if (!found) {
        return last_failure("FindFirstFileExW");
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(to_utf8(name));
        }
    } while (KESTRUNE_CALL(FALSE, FindNextFileW, found.get(), &entry) != FALSE);
    // The loop ends on any failure of FindNextFileW, so the last error decides: only
    // ERROR_NO_MORE_FILES means the list is complete, and anything else discards the partial list.
    if (const OsError end = last_os_error("FindNextFileW"); end.code != ERROR_NO_MORE_FILES) {
        return std::unexpected(end);
    }
    return names;
}

std::expected<std::vector<unsigned char>, OsError> read_file(std::string_view path)
{
    // Write sharing is left out, so the open fails while another process has the file open for
    // writing, and no new writer can open it during the read.
    const auto file = KESTRUNE_TRY(
        open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
    const auto info = KESTRUNE_TRY(information_of(file));
    // Checked before the buffer is allocated: the largest file accepted is 2147483647 bytes, one
    // short of 2 GiB.
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > 0x7FFFFFFF) {
        return std::unexpected(OsError{ERROR_FILE_TOO_LARGE, "read_file"});
    }
    std::vector<unsigned char> bytes(info.nFileSizeLow);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // Reads at most 1 MiB at a time, so a file of 2.5 MiB takes at least three rounds; a short
        // read just moves done forward by what arrived.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (KESTRUNE_CALL(FALSE, ReadFile, file.get(), bytes.data() + done, want, &read,
                          /*overlapped: none*/ nullptr) == FALSE) {
            return last_failure("ReadFile");
        }
        if (read == 0) {
            break; // the file got shorter meanwhile
        }
        done += read;
    }
    // Cuts off the zero-filled tail that remains when the file ended before its measured size.
    bytes.resize(done);
    return bytes;
}

std::expected<void, OsError> append_line(std::string_view path, std::string_view text)
{
    // Append access without general write access makes the system put each write at the current
    // end of the file, so several processes can add lines without overwriting each other.
    auto file = KESTRUNE_TRY(
        open_file(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    // Text and line break are joined first so that they go out in one write, leaving no gap for
    // another appender's line.
    const std::string line = std::string(text) + "\r\n";
    return OutputFile(std::move(file)).write({reinterpret_cast<const unsigned char*>(line.data()), line.size()});
}

std::expected<void, OsError> move_path(std::string_view from, std::string_view to, bool replace)
{
    // Without the replace flag, an existing target makes the move fail and stays as it was.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return on_system_paths(from, to, "MoveFileExW", [flags](const wchar_t* source, const wchar_t* target) {
        return KESTRUNE_CALL(FALSE, MoveFileExW, source, target, flags);
    });
}

std::expected<void, OsError> check_replaceable(std::string_view path)
{
    // Nothing is written, and the handle closes on return, so the answer holds only for this
    // moment; a later replacement can still fail.
    const auto file = open_file(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    // Only a missing file is excused. A missing parent folder gives ERROR_PATH_NOT_FOUND and is
    // reported.
    if (!file && file.error().code != ERROR_FILE_NOT_FOUND) {
        return std::unexpected(file.error());
    }
    return {};
}

std::expected<void, OsError> hard_link(std::string_view existing, std::string_view link)
{
    return on_system_paths(existing, link, "CreateHardLinkW", [](const wchar_t* source, const wchar_t* target) {
        // CreateHardLinkW takes the new name first and the existing file second, the reverse of
        // this function's order.
        return KESTRUNE_CALL(FALSE, CreateHardLinkW, target, source, /*security attributes: reserved*/ nullptr);
    });
}

std::expected<void, OsError> flush_file(std::string_view path)
{
    // FlushFileBuffers needs a handle with write access, although nothing is written here. A
    // writer that still has the file open makes this open fail.
    const auto file = KESTRUNE_TRY(
        open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (KESTRUNE_CALL(FALSE, FlushFileBuffers, file.get()) == FALSE) {
        return last_failure("FlushFileBuffers");
    }
    return {};
}

namespace {

// Opens `path` for deletion (a link itself, never its target) and, for a folder,
// everything under it first, appending each handle to `held`. A folder's own handle
// comes after its listing: the listing's handle does not share deletion.
std::expected<void, OsError> hold_entry(const std::wstring& path, DWORD attributes, std::vector<UniqueFile>& held)
{
    // A folder that is a reparse point is not entered, so nothing behind a junction gets held. The
    // search handle lives only in this block and is closed before the folder itself is opened
    // below.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW entry{};
        const UniqueFind found(KESTRUNE_CALL(INVALID_HANDLE_VALUE, FindFirstFileExW, (path + L"\\*").c_str(),
                                             FindExInfoBasic, &entry, FindExSearchNameMatch,
                                             /*filter: none*/ nullptr, /*flags: none*/ 0));
        if (!found) {
            return last_failure("FindFirstFileExW");
        }
        std::vector<std::pair<std::wstring, DWORD>> children;
        do {
            const std::wstring_view name(entry.cFileName);
            if (name != L"." && name != L"..") {
                children.emplace_back(path + L"\\" + entry.cFileName, entry.dwFileAttributes);
            }
        } while (KESTRUNE_CALL(FALSE, FindNextFileW, found.get(), &entry) != FALSE);
        if (const OsError end = last_os_error("FindNextFileW"); end.code != ERROR_NO_MORE_FILES) {
            return std::unexpected(end);
        }
        // Handles taken before a failure stay in held; the caller that owns the vector lets them
        // go.
        for (const auto& [child, child_attributes] : children) {
            if (auto inner = hold_entry(child, child_attributes, held); !inner) {
                return inner;
            }
        }
    }
    // Others may go on reading and writing; only their lack of delete sharing (or a
    // process's current folder) makes this fail.
    UniqueFile handle(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, /*security attributes: default*/ nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    /*template: none*/ nullptr));
    if (!handle) {
        return last_failure("CreateFileW");
    }
    held.push_back(std::move(handle));
    return {};
}

} // namespace

std::expected<DeletionHold, OsError> DeletionHold::take(std::string_view path)
{
    const auto target = KESTRUNE_TRY(system_path(path));
    const DWORD attributes = KESTRUNE_CALL(INVALID_FILE_ATTRIBUTES, GetFileAttributesW, target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_failure("GetFileAttributesW");
    }
    // The handles collect in this local object, so when an entry deep in the tree cannot be
    // opened, returning the error closes those already taken and no partial hold remains.
    DeletionHold hold;
    KESTRUNE_TRY(hold_entry(target, attributes, hold.handles_));
    return hold;
}

std::expected<void, OsError> copy_file(std::string_view from, std::string_view to)
{
    return on_system_paths(from, to, "CopyFileW", [](const wchar_t* source, const wchar_t* target) {
        return KESTRUNE_CALL(FALSE, CopyFileW, source, target, /*fail if exists*/ FALSE);
    });
}

std::expected<OutputFile, OsError> OutputFile::create_or_truncate(std::string_view path)
{
    // CREATE_ALWAYS empties an existing file at once, so its old content is gone even if no write
    // follows.
    auto file = KESTRUNE_TRY(open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    return OutputFile(std::move(file));
}

std::expected<void, OsError> OutputFile::flush() noexcept
{
    if (KESTRUNE_CALL(FALSE, FlushFileBuffers, file_.get()) == FALSE) {
        return last_failure("FlushFileBuffers");
    }
    return {};
}

std::expected<void, OsError> OutputFile::write(std::span<const unsigned char> bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (KESTRUNE_CALL(FALSE, WriteFile, file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          /*overlapped: none*/ nullptr) == FALSE) {
            return last_failure("WriteFile");
        }
        // A successful call that wrote nothing would repeat this loop forever, so it is turned
        // into an error.
        if (written == 0) {
            return std::unexpected(OsError{ERROR_WRITE_FAULT, "WriteFile"});
        }
        // Continues after what was accepted: if 4 of 10 bytes were written, the next round offers
        // the other 6. After a failure, the earlier part is already in the file.
        bytes = bytes.subspan(written);
    }
    return {};
}

} // namespace kestrune::platform

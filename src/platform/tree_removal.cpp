// Removing a folder with everything in it.
#include <windows.h>

#include "platform/faults.h"
#include "base/try.h"
#include "platform/files.h"
#include "platform/system_path.h"

namespace kestrune::platform {

namespace {

// An entry already gone counts as removed, so another program deleting in the same tree does not
// make the removal fail.
bool vanished(DWORD error) noexcept
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes one entry whose attributes are known; folders are emptied first.
std::expected<void, OsError> remove_entry(const std::wstring& path, DWORD attributes)
{
    // DeleteFileW refuses a read-only file, so that one attribute is cleared first and the others
    // are kept.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // A failure shows at the deletion below.
        KESTRUNE_CALL(FALSE, SetFileAttributesW, path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A link is not walked into: that would delete what its target holds, outside this tree.
    if (folder && !link) {
        WIN32_FIND_DATAW entry{};
        // The find handle lives only in this block, so it is closed before RemoveDirectoryW; an
        // open one can keep the folder from going away.
        const UniqueFind found(KESTRUNE_CALL(INVALID_HANDLE_VALUE, FindFirstFileExW, (path + L"\\*").c_str(),
                                             FindExInfoBasic, &entry, FindExSearchNameMatch,
                                             /*filter: none*/ nullptr, /*flags: none*/ 0));
        if (!found) {
            const OsError error = last_os_error("FindFirstFileExW");
            if (vanished(error.code)) {
                return {};
            }
            return std::unexpected(error);
        }
        do {
            const std::wstring_view name(entry.cFileName);
            if (name == L"." || name == L"..") {
                continue;
            }
            // The first entry that fails ends the whole removal, and what was deleted before it
            // stays deleted.
            if (auto removed = remove_entry(path + L"\\" + entry.cFileName, entry.dwFileAttributes); !removed) {
                return removed;
            }
        } while (KESTRUNE_CALL(FALSE, FindNextFileW, found.get(), &entry) != FALSE);
        // FindNextFileW returns FALSE at the end and on failure alike; only ERROR_NO_MORE_FILES
        // means the listing was complete.
        const OsError end = last_os_error("FindNextFileW");
        if (end.code != ERROR_NO_MORE_FILES) {
            return std::unexpected(end);
        }
    }
    // A link to a folder is itself a folder entry: RemoveDirectoryW takes the link
    // away and leaves its target alone.
    const bool removed = folder ? KESTRUNE_CALL(FALSE, RemoveDirectoryW, path.c_str()) != FALSE
                                : KESTRUNE_CALL(FALSE, DeleteFileW, path.c_str()) != FALSE;
    if (!removed) {
        const OsError error = last_os_error(folder ? "RemoveDirectoryW" : "DeleteFileW");
        if (!vanished(error.code)) {
            return std::unexpected(error);
        }
    }
    return {};
}

} // namespace

// Unlike an entry met further down, a root that does not exist is an error, and a root that is a
// file is refused with ERROR_DIRECTORY. Where the root is a link to a folder, only the link goes.
std::expected<void, OsError> remove_tree(std::string_view path)
{
    const auto full = KESTRUNE_TRY(system_path(path));
    const DWORD attributes = KESTRUNE_CALL(INVALID_FILE_ATTRIBUTES, GetFileAttributesW, full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_failure("GetFileAttributesW");
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(OsError{ERROR_DIRECTORY, "remove_tree"});
    }
    return remove_entry(full, attributes);
}

} // namespace kestrune::platform

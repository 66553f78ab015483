#include "platform/shell.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

#include "platform/faults.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

namespace {

// shell32 is taken from the system folder when first needed rather than imported:
// imported, its own imports would be resolved while the process starts, before the
// DLL search is limited to the system folder (Wine then takes shcore.dll from
// beside the installer).
template <typename F>
F shell_function(const char* name) noexcept
{
    return system_function<F>(L"shell32.dll", name);
}

std::expected<std::string, OsError> known_folder(const KNOWNFOLDERID& id)
{
    const auto known_folder_path = shell_function<decltype(&SHGetKnownFolderPath)>("SHGetKnownFolderPath");
    if (known_folder_path == nullptr) {
        return std::unexpected(OsError{ERROR_PROC_NOT_FOUND, "SHGetKnownFolderPath"});
    }
    UniqueCoTaskMemString path;
    const HRESULT result =
        KESTRUNE_CALL_AS(HRESULT_FROM_WIN32(static_cast<DWORD>(injected_error())), SHGetKnownFolderPath,
                         known_folder_path(id, KF_FLAG_DEFAULT, /*token: this user*/ nullptr, path.put()));
    if (FAILED(result) || !path) {
        return std::unexpected(OsError{static_cast<std::uint32_t>(HRESULT_CODE(result)), "SHGetKnownFolderPath"});
    }
    return to_utf8(path.get());
}

} // namespace

std::expected<std::string, OsError> desktop_folder()
{
    return known_folder(FOLDERID_Desktop);
}

std::expected<std::string, OsError> programs_folder()
{
    return known_folder(FOLDERID_Programs);
}

void notify_associations_changed() noexcept
{
    note_call("SHCNE_ASSOCCHANGED");
    if (const auto notify = shell_function<decltype(&SHChangeNotify)>("SHChangeNotify")) {
        notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, /*first item: none*/ nullptr, /*second item: none*/ nullptr);
    }
}

std::expected<std::string, OsError> own_executable_path()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(/*this executable*/ nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return last_failure("GetModuleFileNameW");
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return to_utf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string local_date_yyyymmdd()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof(text), "%04u%02u%02u", static_cast<unsigned>(now.wYear), static_cast<unsigned>(now.wMonth),
                  static_cast<unsigned>(now.wDay));
    return text;
}

} // namespace kestrune::platform

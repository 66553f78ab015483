#include "platform/shell_link.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/com_apartment.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

namespace {

std::unexpected<OsError> com_failure(HRESULT result, const char* call) noexcept
{
    // A COM failure that carries a Win32 code (most of the link object's do) keeps it,
    // so the user reads the system's own words.
    const auto code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? static_cast<std::uint32_t>(HRESULT_CODE(result))
                                                                 : static_cast<std::uint32_t>(result);
    return std::unexpected(OsError{code, call});
}

std::expected<ComPtr<IShellLinkW>, OsError> new_link() noexcept
{
    ComPtr<IShellLinkW> link;
    if (const HRESULT made = CoCreateInstance(CLSID_ShellLink, /*outer: none*/ nullptr, CLSCTX_INPROC_SERVER,
                                              IID_PPV_ARGS(link.put()));
        FAILED(made)) {
        return com_failure(made, "CoCreateInstance");
    }
    return link;
}

// Each notice under its event's name, counted by the tests beside the calls.
const char* notice_name(LONG event) noexcept
{
    switch (event) {
    case SHCNE_CREATE:
        return "SHCNE_CREATE";
    case SHCNE_DELETE:
        return "SHCNE_DELETE";
    default:
        return "SHCNE_UPDATEITEM";
    }
}

// Tells Explorer (and Start's index) that an item appeared or went, so it shows at once.
void notify_item(LONG event, const std::string& path) noexcept
{
    note_call(notice_name(event));
    if (const auto notify = system_function<decltype(&SHChangeNotify)>(L"shell32.dll", "SHChangeNotify")) {
        const std::wstring wide = to_utf16(path);
        notify(event, SHCNF_PATHW, wide.c_str(), /*second item: none*/ nullptr);
    }
}

} // namespace

std::expected<void, OsError> save_shortcut(const std::string& link_path, const std::string& target,
                                           const std::string& working_folder)
{
    const ComApartment apartment;
    auto link = new_link();
    if (!link) {
        return std::unexpected(link.error());
    }
    const std::wstring wide_target = to_utf16(target);
    HRESULT result = (*link)->SetPath(wide_target.c_str());
    if (SUCCEEDED(result)) {
        result = (*link)->SetWorkingDirectory(to_utf16(working_folder).c_str());
    }
    if (SUCCEEDED(result)) {
        result = (*link)->SetIconLocation(wide_target.c_str(), 0);
    }
    if (FAILED(result)) {
        return com_failure(result, "IShellLinkW");
    }
    ComPtr<IPersistFile> file;
    if (result = (*link)->QueryInterface(IID_PPV_ARGS(file.put())); FAILED(result)) {
        return com_failure(result, "QueryInterface");
    }
    const bool existed = path_exists(link_path);
    const std::wstring wide_link = to_utf16(link_path);
    if (result = KESTRUNE_CALL_AS(HRESULT_FROM_WIN32(static_cast<DWORD>(injected_error())), IPersistFile_Save,
                                  file->Save(wide_link.c_str(), /*remember: the link is this file now*/ TRUE));
        FAILED(result)) {
        return com_failure(result, "IPersistFile::Save");
    }
    notify_item(existed ? SHCNE_UPDATEITEM : SHCNE_CREATE, link_path);
    return {};
}

std::expected<std::string, OsError> shortcut_target(const std::string& link_path)
{
    const ComApartment apartment;
    auto link = new_link();
    if (!link) {
        return std::unexpected(link.error());
    }
    ComPtr<IPersistFile> file;
    HRESULT result = (*link)->QueryInterface(IID_PPV_ARGS(file.put()));
    if (SUCCEEDED(result)) {
        result = file->Load(to_utf16(link_path).c_str(), STGM_READ);
    }
    if (FAILED(result)) {
        return com_failure(result, "IPersistFile::Load");
    }
    // The raw path as saved: no search for a target that moved.
    std::wstring target(32'768, L'\0');
    if (result = (*link)->GetPath(target.data(), static_cast<int>(target.size()), /*find data: none*/ nullptr,
                                  SLGP_RAWPATH);
        result != S_OK) {
        return com_failure(FAILED(result) ? result : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "IShellLinkW::GetPath");
    }
    target.resize(wcslen(target.c_str()));
    return to_utf8(target);
}

std::expected<void, OsError> delete_shortcut(const std::string& link_path)
{
    auto deleted = delete_file(link_path);
    if (deleted) {
        notify_item(SHCNE_DELETE, link_path);
    }
    return deleted;
}

} // namespace kestrune::platform

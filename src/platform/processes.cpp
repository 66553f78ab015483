#include "platform/processes.h"

#include <windows.h>

#include <restartmanager.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>

#include "platform/environment.h"
#include "platform/faults.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

std::expected<std::vector<ProcessImage>, OsError> process_images()
{
    const UniqueFile snapshot(
        KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot, TH32CS_SNAPPROCESS, /*process: all*/ 0));
    if (!snapshot) {
        return last_failure("CreateToolhelp32Snapshot");
    }
    std::vector<ProcessImage> images;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more != FALSE;
         more = Process32NextW(snapshot.get(), &entry)) {
        const UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, /*inherit*/ FALSE, entry.th32ProcessID));
        if (!process) {
            continue;
        }
        wchar_t path[32768];
        // Goes in as the buffer's capacity and comes back as the path's length without the
        // terminator, so it has to be set afresh for each process.
        DWORD length = static_cast<DWORD>(std::size(path));
        if (QueryFullProcessImageNameW(process.get(), /*Win32 path form*/ 0, path, &length) != FALSE) {
            images.push_back({static_cast<std::uint32_t>(entry.th32ProcessID), to_utf8(std::wstring_view(path, length))});
        }
    }
    return images;
}

std::vector<std::uint32_t> restart_manager_users(std::span<const std::string> files)
{
    const auto start = system_function<decltype(&RmStartSession)>(L"rstrtmgr.dll", "RmStartSession");
    const auto end = system_function<decltype(&RmEndSession)>(L"rstrtmgr.dll", "RmEndSession");
    const auto add = system_function<decltype(&RmRegisterResources)>(L"rstrtmgr.dll", "RmRegisterResources");
    const auto list = system_function<decltype(&RmGetList)>(L"rstrtmgr.dll", "RmGetList");
    // The functions are looked up at run time, so where one is missing the caller gets an empty
    // list.
    if (start == nullptr || end == nullptr || add == nullptr || list == nullptr) {
        return {};
    }
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, /*flags*/ 0, key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::wstring> wide;
    for (const std::string& file : files) {
        wide.push_back(to_utf16(file));
    }
    // Pointers are taken only once wide is complete: when it grows, its strings move, and a short
    // string keeps its characters inside the object, so an earlier c_str() would dangle.
    std::vector<LPCWSTR> names;
    for (const std::wstring& name : wide) {
        names.push_back(name.c_str());
    }
    std::vector<std::uint32_t> pids;
    if (add(session, static_cast<UINT>(names.size()), names.data(), /*processes*/ 0, nullptr, /*services*/ 0,
            nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found(8);
        UINT needed = 0;
        UINT count = static_cast<UINT>(found.size());
        DWORD reasons = 0;
        DWORD status = list(session, &needed, &count, found.data(), &reasons);
        // The first call has room for 8 entries. With 11 users it reports more data and sets
        // needed to 11, and the second call gets that much room. If the list has grown again by
        // then, the status is not success and no ids are returned.
        if (status == ERROR_MORE_DATA) {
            found.resize(needed);
            count = needed;
            status = list(session, &needed, &count, found.data(), &reasons);
        }
        if (status == ERROR_SUCCESS) {
            // Only programs with a window, which a request to close reaches; a service
            // or a console process holding the file keeps the step's own text.
            for (UINT i = 0; i < count && i < found.size(); ++i) {
                if (found[i].ApplicationType == RmMainWindow || found[i].ApplicationType == RmOtherWindow) {
                    pids.push_back(found[i].Process.dwProcessId);
                }
            }
        }
    }
    // Reached whether or not registering and listing worked; the early returns above come before a
    // session exists.
    end(session);
    return pids;
}

namespace {

// Carries the wanted ids into the window callback and the count back out. The span is only
// borrowed, which holds because EnumWindows returns after its last callback.
struct CloseRequest {
    std::span<const std::uint32_t> pids;
    unsigned asked = 0;
};

BOOL CALLBACK ask_one(HWND window, LPARAM context)
{
    auto& request = *reinterpret_cast<CloseRequest*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // An owned window, such as a dialog of a main window, is left to its owner. PostMessageW only
    // queues the request, so the count says how many were asked, not how many closed; a program
    // may still prompt or refuse.
    if (std::find(request.pids.begin(), request.pids.end(), pid) != request.pids.end() &&
        IsWindowVisible(window) != FALSE && GetWindow(window, GW_OWNER) == nullptr &&
        PostMessageW(window, WM_CLOSE, 0, 0) != FALSE) {
        ++request.asked;
    }
    // Returning FALSE would end the enumeration before the remaining windows are seen.
    return TRUE;
}

} // namespace

unsigned ask_windows_to_close(std::span<const std::uint32_t> pids)
{
    CloseRequest request{pids};
    EnumWindows(ask_one, reinterpret_cast<LPARAM>(&request));
    return request.asked;
}

std::uint32_t own_process_id() noexcept
{
    return GetCurrentProcessId();
}

std::uint64_t monotonic_ms() noexcept
{
    // Unaffected by changes to the clock, and at 64 bits it does not wrap after 49.7 days as the
    // 32-bit count does.
    return GetTickCount64();
}

bool poll_until(const std::function<bool()>& done, std::uint64_t wait_ms, unsigned step_ms)
{
    const std::uint64_t deadline = monotonic_ms() + wait_ms;
    for (;;) {
        if (done()) {
            return true;
        }
        if (monotonic_ms() >= deadline) {
            return false;
        }
        Sleep(step_ms);
    }
}

std::optional<std::string> process_user_sid()
{
#ifdef KESTRUNE_FAULT_INJECTION
    // Test builds only: the account a test stages. No process under Wine is ever the
    // system account, and its refusal must be seen from the command line on.
    if (auto staged = environment_variable("KESTRUNE_TEST_USER_SID")) {
        return staged;
    }
#endif
    HANDLE raw = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw) == FALSE) {
        return std::nullopt;
    }
    const UniqueHandle token(raw);
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &size) == FALSE) {
        return std::nullopt;
    }
    wchar_t* raw_text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &raw_text) == FALSE) {
        return std::nullopt;
    }
    const UniqueLocal<wchar_t*> text(raw_text);
    return to_utf8(text.get());
}

} // namespace kestrune::platform

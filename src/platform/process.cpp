#include "platform/process.h"

#include <windows.h>

#include "base/try.h"
#include "platform/faults.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

namespace {

// Both handles of a created process, closed together.
struct ProcessInformation {
    UniqueHandle process;
    UniqueHandle thread;
};

std::expected<ProcessInformation, OsError> create_process(std::string_view application, std::string_view command_line,
                                                          STARTUPINFOW& startup, bool inherit_handles,
                                                          DWORD more_flags = 0)
{
    const std::wstring app = to_utf16(application);
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring line = to_utf16(command_line);
    line.push_back(L'\0');
    PROCESS_INFORMATION info{};
    if (KESTRUNE_CALL(FALSE, CreateProcessW, app.c_str(), line.data(), /*process attributes: default*/ nullptr,
                       /*thread attributes: default*/ nullptr, inherit_handles ? TRUE : FALSE,
                       CREATE_UNICODE_ENVIRONMENT | more_flags, /*environment: the installer's*/ nullptr,
                       /*working folder: the installer's*/ nullptr, &startup, &info) == FALSE) {
        return last_failure("CreateProcessW");
    }
    return ProcessInformation{UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

// Reads whatever a pipe holds now without blocking; false once the pipe has ended.
bool drain_available(HANDLE pipe, std::vector<char>& sink)
{
    DWORD available = 0;
    if (KESTRUNE_CALL(FALSE, PeekNamedPipe, pipe, /*buffer*/ nullptr, 0, /*read*/ nullptr, &available, /*left*/ nullptr) == FALSE) {
        return false; // broken: the writer has gone and everything was read
    }
    while (available > 0) {
        std::array<char, 4096> buffer;
        DWORD read = 0;
        const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
        if (KESTRUNE_CALL(FALSE, ReadFile, pipe, buffer.data(), want, &read, /*overlapped*/ nullptr) == FALSE || read == 0) {
            return false;
        }
        sink.insert(sink.end(), buffer.data(), buffer.data() + read);
        available -= read;
    }
    return true;
}

} // namespace

std::expected<std::string, OsError> system_directory()
{
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (n == 0) {
        return last_failure("GetSystemDirectoryW");
    }
    if (n > MAX_PATH) {
        return std::unexpected(OsError{ERROR_INSUFFICIENT_BUFFER, "GetSystemDirectoryW"});
    }
    return to_utf8(std::wstring_view(buffer, n));
}

std::expected<void, OsError> run_and_wait(std::string_view application, std::string_view command_line)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), /*security descriptor: default*/ nullptr, TRUE};
    UniqueFile null_input(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      OPEN_EXISTING, 0, /*template: none*/ nullptr));
    if (!null_input) {
        return last_failure("CreateFileW");
    }
    UniqueHandle out_read, out_write, err_read, err_write;
    if (KESTRUNE_CALL(FALSE, CreatePipe, out_read.put(), out_write.put(), &inheritable, 0) == FALSE ||
        KESTRUNE_CALL(FALSE, CreatePipe, err_read.put(), err_write.put(), &inheritable, 0) == FALSE) {
        return last_failure("CreatePipe");
    }
    // Only the child's ends are inherited.
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    auto process = create_process(application, command_line, startup, /*inherit_handles*/ true);
    // The child holds its own copies now; ours must go, or the pipes never end.
    out_write.reset();
    err_write.reset();
    null_input.reset();
    if (!process) {
        return std::unexpected(process.error());
    }

    // Both pipes are read on this one thread, a little of each in turn, so a child
    // that fills one of them never stalls. Reading stops when both pipes have ended,
    // or when the child has ended and its pipes are drained: a pipe whose writer is
    // gone does not always report its end (Wine), and a grandchild that inherited
    // the pipes must not keep the installer waiting.
    std::vector<char> output;
    std::vector<char> errors;
    bool out_open = true;
    bool err_open = true;
    bool exited = false;
    while ((out_open || err_open) && !exited) {
        const std::size_t before = output.size() + errors.size();
        if (out_open) {
            out_open = drain_available(out_read.get(), output);
        }
        if (err_open) {
            err_open = drain_available(err_read.get(), errors);
        }
        // Sleep on the process only when neither pipe had anything to give.
        const bool idle = output.size() + errors.size() == before;
        exited = WaitForSingleObject(process->process.get(), idle ? 10 : 0) == WAIT_OBJECT_0;
        if (exited) {
            out_open = out_open && drain_available(out_read.get(), output);
            err_open = err_open && drain_available(err_read.get(), errors);
        }
    }
    WaitForSingleObject(process->process.get(), INFINITE);
    return {};
}

std::expected<void, OsError> start_detached(std::string_view application, std::string_view command_line)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Both handles close at once; the program runs on by itself.
    KESTRUNE_TRY(create_process(application, command_line, startup, /*inherit_handles*/ false));
    return {};
}

std::expected<UniqueHandle, OsError> inheritable_self_handle()
{
    UniqueHandle self;
    if (KESTRUNE_CALL(FALSE, DuplicateHandle, GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.put(),
                      SYNCHRONIZE, TRUE, 0) == FALSE) {
        return last_failure("DuplicateHandle");
    }
    return self;
}

std::expected<void, OsError> start_handing_over(std::string_view application, std::string_view command_line,
                                                std::span<void* const> handles)
{
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(/*size only*/ nullptr, 1, 0, &size);
    std::vector<std::uintptr_t> storage(size / sizeof(std::uintptr_t) + 1);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (KESTRUNE_CALL(FALSE, InitializeProcThreadAttributeList, list, 1, 0, &size) == FALSE) {
        return last_failure("InitializeProcThreadAttributeList");
    }
    const struct Release {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~Release() { DeleteProcThreadAttributeList(list); }
    } release{list};
    std::vector<HANDLE> handed(handles.begin(), handles.end());
    // Only these handles reach the program, however many others are inheritable.
    if (KESTRUNE_CALL(FALSE, UpdateProcThreadAttribute, list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                      handed.size() * sizeof(HANDLE), /*previous value*/ nullptr, /*return size*/ nullptr) == FALSE) {
        return last_failure("UpdateProcThreadAttribute");
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list;
    // Both process handles close here; the cleaner runs on by itself.
    KESTRUNE_TRY(create_process(application, command_line, startup.StartupInfo, /*inherit_handles*/ true,
                                EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW));
    return {};
}

} // namespace kestrune::platform

// Test double for powershell.exe: appends its arguments, one per line in UTF-8, to
// the file named by KESTRUNE_POWERSHELL_LOG (or KESTRUNE_PLANTED_LOG when built as
// the planted copy), then prints a lot on both standard streams, as a chatty
// PowerShell would, so a caller that reads only one pipe at a time would stall.
#include <windows.h>
#include <shellapi.h>

#include <string>

#ifndef KESTRUNE_DOUBLE_LOG_VARIABLE
#define KESTRUNE_DOUBLE_LOG_VARIABLE L"KESTRUNE_POWERSHELL_LOG"
#endif

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain()
{
    wchar_t log_path[1024];
    if (GetEnvironmentVariableW(KESTRUNE_DOUBLE_LOG_VARIABLE, log_path, 1024) > 0) {
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        std::string record = "argc=" + std::to_string(argc - 1) + "\n";
        for (int i = 1; i < argc; ++i) {
            record += utf8(argv[i]) + "\n";
        }
        record += "--\n";
        LocalFree(argv);
        HANDLE f = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                               nullptr);
        DWORD n = 0;
        WriteFile(f, record.data(), static_cast<DWORD>(record.size()), &n, nullptr);
        CloseHandle(f);
    }
    const std::string chatter(64 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), chatter.data(), static_cast<DWORD>(chatter.size()), &n, nullptr);
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), chatter.data(), static_cast<DWORD>(chatter.size()), &n, nullptr);
    }
    return 3;
}

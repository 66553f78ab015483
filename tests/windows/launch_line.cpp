// Starts a program with an exact command line, the way a deployment tool does, with
// no argument quoting in between: the line is read from a UTF-8 file (its first
// line), handed to CreateProcessW as it stands, and the child's exit code becomes
// this program's (and is printed whole on stdout). Exit 250 when the line cannot be read or started.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: launch_line LINE-FILE\n", stderr);
        return 250;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), static_cast<int>(line.size()),
                                      nullptr, 0);
    if (line.empty() || n <= 0) {
        std::fputs("launch_line: no line, or not UTF-8\n", stderr);
        return 250;
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(/*application: the line's first word*/ nullptr, wide.data(), /*process security: default*/ nullptr,
                       /*thread security: default*/ nullptr, /*inherit handles*/ TRUE, /*flags*/ 0,
                       /*environment: ours*/ nullptr, /*current folder: ours*/ nullptr, &startup, &process) == FALSE) {
        std::fprintf(stderr, "launch_line: CreateProcessW failed (error %lu)\n", GetLastError());
        return 250;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 250;
    GetExitCodeProcess(process.hProcess, &code);
    // A POSIX parent sees only the low 8 bits of an exit code (1638 arrives as 102):
    // the whole code is printed too.
    std::printf("exit code %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

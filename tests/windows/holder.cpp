// Holds what an uninstall must not be able to take, the way another program would,
// until a release file appears: "file PATH" opens PATH with no sharing at all;
// "folder PATH" makes PATH its current folder; "mutex NAME" owns the named mutex
// (another installer's run holding the setup lock). Writes "held" to stdout once it holds.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fputs("usage: holder file|folder|mutex PATH-OR-NAME RELEASE-FILE\n", stderr);
        return 2;
    }
    const std::wstring kind = argv[1];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (kind == L"file") {
        file = CreateFileW(argv[2], GENERIC_READ, /*no sharing*/ 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "holder: cannot open (error %lu)\n", GetLastError());
            return 1;
        }
    } else if (kind == L"mutex") {
        file = CreateMutexW(nullptr, /*initially owned*/ TRUE, argv[2]);
        if (file == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
            std::fprintf(stderr, "holder: cannot own the mutex (error %lu)\n", GetLastError());
            return 1;
        }
    } else if (SetCurrentDirectoryW(argv[2]) == FALSE) {
        std::fprintf(stderr, "holder: cannot enter (error %lu)\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    // At most five minutes: longer than an installer waits for the setup lock.
    for (int i = 0; i < 6000 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(50);
    }
    if (kind == L"mutex") {
        ReleaseMutex(file);
    }
    if (file != INVALID_HANDLE_VALUE && file != nullptr) {
        CloseHandle(file);
    }
    return 0;
}

// Watches another program's window as Windows' shell does to call it "not
// responding": every quarter second, IsHungAppWindow and a WM_NULL sent with
// SendMessageTimeoutW (abort if hung, 1 s: five times stricter than the 5 s after
// which Windows marks a window). Runs until the file STOP exists or the window is
// gone, then prints "checks N hung H slow S slowest_ms M": H the checks
// IsHungAppWindow said hung, S the messages not answered within the second.
// Exit 2 when no window of that title came within 60 s.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fputs("usage: hang_probe TITLE STOP-FILE\n", stderr);
        return 1;
    }
    HWND window = nullptr;
    for (int i = 0; i < 600 && window == nullptr; ++i) {
        window = FindWindowW(/*any class*/ nullptr, argv[1]);
        if (window == nullptr) {
            Sleep(100);
        }
    }
    if (window == nullptr) {
        std::fputs("hang_probe: no window of that title\n", stderr);
        return 2;
    }
    unsigned checks = 0, hung = 0, slow = 0;
    ULONGLONG slowest = 0;
    while (IsWindow(window) != FALSE && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        ++checks;
        if (IsHungAppWindow(window) != FALSE) {
            ++hung;
        }
        const ULONGLONG sent = GetTickCount64();
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &answer) == 0) {
            ++slow;
        }
        const ULONGLONG took = GetTickCount64() - sent;
        slowest = took > slowest ? took : slowest;
        std::printf("check %u: %llu ms\n", checks, took);
        std::fflush(stdout);
        Sleep(250);
    }
    std::printf("checks %u hung %u slow %u slowest_ms %llu\n", checks, hung, slow, slowest);
    return 0;
}

// Does to another program's window what its caption buttons do: posts WM_SYSCOMMAND
// (SC_MINIMIZE, SC_RESTORE) to the top-level window of that title, as the shell
// would, then waits until the window is in that state. Exit 0 once it is, 2 when no
// such window exists, 3 when it never got there within 20 s. "text TITLE" prints
// the texts of that window's controls, one per line (what a message box says).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

BOOL CALLBACK print_text(HWND control, LPARAM)
{
    wchar_t text[4096];
    if (GetWindowTextW(control, text, 4096) > 0) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
        std::printf("%s\n", utf8.c_str());
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wcscmp(argv[1], L"minimize") != 0 && std::wcscmp(argv[1], L"restore") != 0 &&
                      std::wcscmp(argv[1], L"text") != 0)) {
        std::fputs("usage: window_command minimize|restore|text TITLE\n", stderr);
        return 1;
    }
    const bool minimize = std::wcscmp(argv[1], L"minimize") == 0;
    const HWND window = FindWindowW(/*any class*/ nullptr, argv[2]);
    if (window == nullptr) {
        std::fputs("window_command: no window of that title\n", stderr);
        return 2;
    }
    if (std::wcscmp(argv[1], L"text") == 0) {
        EnumChildWindows(window, print_text, 0);
        return 0;
    }
    PostMessageW(window, WM_SYSCOMMAND, minimize ? SC_MINIMIZE : SC_RESTORE, 0);
    for (int i = 0; i < 400; ++i) {
        if ((IsIconic(window) != FALSE) == minimize) {
            return 0;
        }
        Sleep(50);
    }
    std::fputs("window_command: the window did not change state\n", stderr);
    return 3;
}

// Does to another program's window what its caption buttons do: posts WM_SYSCOMMAND
// (SC_MINIMIZE, SC_RESTORE) to the top-level window of that title, as the shell
// would, then waits until the window is in that state. Exit 0 once it is, 2 when no
// such window exists, 3 when it never got there within 20 s.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wcscmp(argv[1], L"minimize") != 0 && std::wcscmp(argv[1], L"restore") != 0)) {
        std::fputs("usage: window_command minimize|restore TITLE\n", stderr);
        return 1;
    }
    const bool minimize = std::wcscmp(argv[1], L"minimize") == 0;
    const HWND window = FindWindowW(/*any class*/ nullptr, argv[2]);
    if (window == nullptr) {
        std::fputs("window_command: no window of that title\n", stderr);
        return 2;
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

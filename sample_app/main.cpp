// Stand-in for kestrune.exe: a window titled "KESTRUNE-STUDIO" that shows the path it
// was opened with. When KESTRUNE_SAMPLE_LOG names a file, the command line is
// appended to it as one UTF-8 line, so tests can see how the shell started it. When
// KESTRUNE_SAMPLE_IGNORE_CLOSE is set, it will not close when asked (WM_CLOSE).
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring g_opened;

void log_command_line()
{
    wchar_t log_path[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"KESTRUNE_SAMPLE_LOG", log_path, static_cast<DWORD>(std::size(log_path)));
    if (n == 0 || n >= std::size(log_path)) {
        return;
    }
    const wchar_t* line = GetCommandLineW();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return;
    }
    std::string utf8(static_cast<std::size_t>(bytes - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8 += "\r\n";
    HANDLE file = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        const std::wstring text = g_opened.empty() ? L"KESTRUNE-STUDIO\n(sin archivo)" : L"KESTRUNE-STUDIO\n" + g_opened;
        DrawTextW(dc, text.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        // For the tests of a program that will not close when asked (one that asks
        // to save first, or hangs): it then ignores the request.
        if (GetEnvironmentVariableW(L"KESTRUNE_SAMPLE_IGNORE_CLOSE", nullptr, 0) != 0) {
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    log_command_line();
    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        if (argc > 1) {
            g_opened = argv[1];
        }
        LocalFree(argv);
    }

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"KestruneSample";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"KESTRUNE-STUDIO", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 360, nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) {
        return 1;
    }
    ShowWindow(hwnd, show);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

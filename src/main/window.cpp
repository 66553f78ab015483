#include "main/window.h"

#include <string_view>
#include <utility>

#include "imgui.h"
#include "imgui_impl_win32.h"
#include "main/accessible_window.h"
#include "platform/os_error.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "ui/access.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0 // Windows 8.1: sent only where it exists
#endif

namespace kestrune {

namespace {

constexpr wchar_t kWindowClass[] = L"KestruneInstaller";

// Set when the window has moved to a display of another scale; taken by the loop
// between frames, since the fonts cannot change inside one.
float g_pending_scale = 0.0f;
// Set while a window is destroyed to be replaced: its going does not end the run.
bool g_replacing = false;
// The screen readers' view of the window, while there is one.
AccessibleWindow* g_accessible = nullptr;
// Set when the system says its colour settings changed (light or dark apps among them).
bool g_theme_changed = false;

std::string failure_text(const char* call)
{
    return std::string(call) + ": " + platform::describe(platform::last_os_error(call));
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam) != 0) {
        return 1;
    }
    switch (msg) {
    case WM_GETOBJECT:
        if (g_accessible != nullptr) {
            if (const LRESULT answer = g_accessible->answer(wparam, lparam); answer != 0) {
                return answer;
            }
        }
        break;
    case WM_DPICHANGED: {
        g_pending_scale = static_cast<float>(HIWORD(wparam)) / 96.0f;
        if (IsZoomed(hwnd) == FALSE) {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, /*insert after: unchanged*/ nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (lparam != 0 && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
            g_theme_changed = true;
        }
        if (wparam == SPI_SETHIGHCONTRAST || wparam == SPI_SETKEYBOARDCUES) {
            read_accessibility_settings();
        }
        break;
    case WM_DESTROY:
        if (!g_replacing) {
            PostQuitMessage(0);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

} // namespace

MainWindow::~MainWindow()
{
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
    if (registered_) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(/*this executable*/ nullptr));
    }
}

std::expected<void, std::string> MainWindow::create()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(/*this executable*/ nullptr);
    wc.hCursor = LoadCursorW(/*system cursor*/ nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // The file's own icon in the title bar, the taskbar and Alt+Tab, from the frame
    // made for each size (no scaling of the 256-pixel one at run time).
    wc.hIcon = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_DEFAULTCOLOR));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) {
        return std::unexpected(failure_text("RegisterClassExW"));
    }
    registered_ = true;
    // Size and position are the system's defaults; the window opens maximized.
    hwnd_ = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, /*parent: none*/ nullptr, /*menu: none*/ nullptr, wc.hInstance,
                            /*creation data: none*/ nullptr);
    if (hwnd_ == nullptr) {
        return std::unexpected(failure_text("CreateWindowExW"));
    }
    return {};
}

void set_accessible_window(AccessibleWindow* accessible) noexcept
{
    g_accessible = accessible;
}

void read_accessibility_settings()
{
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    const bool high_contrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE &&
                               (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    set_high_contrast(high_contrast);
    BOOL cues = FALSE;
    set_keyboard_cues_always(SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0) != FALSE && cues != FALSE);
}

std::expected<void, std::string> MainWindow::recreate()
{
    g_replacing = true;
    DestroyWindow(hwnd_);
    g_replacing = false;
    hwnd_ = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, /*parent: none*/ nullptr, /*menu: none*/ nullptr,
                            GetModuleHandleW(/*this executable*/ nullptr), /*creation data: none*/ nullptr);
    if (hwnd_ == nullptr) {
        return std::unexpected(failure_text("CreateWindowExW"));
    }
    return {};
}

namespace {

float scale_of(UINT dpi) noexcept
{
    return dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
}

UINT screen_dpi(HWND hwnd)
{
    UINT dpi = 0;
    if (HDC dc = GetDC(hwnd); dc != nullptr) {
        dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
        ReleaseDC(hwnd, dc);
    }
    return dpi;
}

} // namespace

float expected_scale()
{
    // GetDpiForSystem (Windows 10, 1607) reads a setting; the screen's device context
    // would first load the display driver, which the window is about to load anyway.
    static const auto get_dpi_for_system =
        platform::system_function<UINT(WINAPI*)()>(L"user32.dll", "GetDpiForSystem");
    const UINT dpi = get_dpi_for_system != nullptr ? get_dpi_for_system() : 0;
    return scale_of(dpi != 0 ? dpi : screen_dpi(/*the screen*/ nullptr));
}

float MainWindow::scale() const
{
    // GetDpiForWindow is Windows 10 (1607).
    static const auto get_dpi_for_window =
        platform::system_function<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    UINT dpi = get_dpi_for_window != nullptr ? get_dpi_for_window(hwnd_) : 0;
    if (dpi == 0) {
        dpi = screen_dpi(hwnd_);
    }
    return scale_of(dpi);
}

std::optional<float> MainWindow::take_scale_change() noexcept
{
    if (g_pending_scale <= 0.0f) {
        return std::nullopt;
    }
    return std::exchange(g_pending_scale, 0.0f);
}

bool MainWindow::take_theme_change() noexcept
{
    return std::exchange(g_theme_changed, false);
}

void show_message_box(const std::string& text, UINT icon)
{
    MessageBoxW(/*owner: none*/ nullptr, platform::to_utf16(text).c_str(), L"KESTRUNE-STUDIO", MB_OK | icon);
}

bool pump_messages()
{
    bool running = true;
    MSG msg;
    while (PeekMessageW(&msg, /*any window of this thread*/ nullptr, 0, 0, PM_REMOVE) != FALSE) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_QUIT) {
            running = false;
        }
    }
    return running;
}

} // namespace kestrune

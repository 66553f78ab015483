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

std::string failure_text(const char* call)
{
    return std::string(call) + ": " + platform::describe(platform::last_os_error(call));
}

} // namespace

LRESULT CALLBACK MainWindow::procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    // The window's owner comes with its creation and stays in the window's user data;
    // the few messages sent before that get the defaults.
    if (msg == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam) != 0) {
        return 1;
    }
    if (self == nullptr) {
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    switch (msg) {
    case WM_GETOBJECT:
        if (self->accessible_ != nullptr) {
            if (const LRESULT answer = self->accessible_->answer(wparam, lparam); answer != 0) {
                return answer;
            }
        }
        break;
    case WM_DPICHANGED: {
        self->pending_scale_ = static_cast<float>(HIWORD(wparam)) / 96.0f;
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
            self->theme_changed_ = true;
        }
        if (wparam == SPI_SETHIGHCONTRAST || wparam == SPI_SETKEYBOARDCUES) {
            self->accessibility_changed_ = true;
        }
        break;
    case WM_PAINT:
        // The loop paints every frame; it only needs to know that the screen lost
        // what it showed, so the next frame is shown whole, not only where it changed.
        self->exposed_ = true;
        ValidateRect(hwnd, /*the whole client area*/ nullptr);
        return 0;
    case WM_CLOSE:
        if (!self->closable_) {
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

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
    wc.lpfnWndProc = &MainWindow::procedure;
    wc.hInstance = GetModuleHandleW(/*this executable*/ nullptr);
    wc.hCursor = LoadCursorW(/*system cursor*/ nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) {
        return std::unexpected(failure_text("RegisterClassExW"));
    }
    registered_ = true;
    // Size and position are the system's defaults for the restored window; it is made
    // maximized (still hidden), so that the first frame can be painted at the size it
    // will show at before it is shown.
    hwnd_ = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, /*parent: none*/ nullptr, /*menu: none*/ nullptr, wc.hInstance,
                            /*creation data: the owner*/ this);
    if (hwnd_ == nullptr) {
        return std::unexpected(failure_text("CreateWindowExW"));
    }
    return {};
}

void MainWindow::set_accessible(AccessibleWindow* accessible) noexcept
{
    accessible_ = accessible;
}

AccessSettings read_accessibility_settings()
{
    AccessSettings settings;
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    settings.high_contrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE &&
                             (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    BOOL cues = FALSE;
    settings.cues_always = SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0) != FALSE && cues != FALSE;
    return settings;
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
    if (pending_scale_ <= 0.0f) {
        return std::nullopt;
    }
    return std::exchange(pending_scale_, 0.0f);
}

bool MainWindow::take_theme_change() noexcept
{
    return std::exchange(theme_changed_, false);
}

bool MainWindow::take_exposed() noexcept
{
    return std::exchange(exposed_, false);
}

bool MainWindow::take_accessibility_change() noexcept
{
    return std::exchange(accessibility_changed_, false);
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

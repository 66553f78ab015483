// Process entry: the maximized window, its OpenGL context, the record and the loop.
#include <windows.h>
#include <GL/gl.h>

#include "main/gl.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/embedded.h"
#include "app/installer_app.h"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_win32.h"
#include "main/textures.h"
#include "ops/location.h"
#include "ops/system_operations.h"
#include "platform/os_error.h"
#include "platform/system.h"
#include "ui/background.h"
#include "ui/fonts.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

KESTRUNE_DECLARE_EMBEDDED(icon_jpg)
KESTRUNE_DECLARE_EMBEDDED(demoni_png)
KESTRUNE_DECLARE_EMBEDDED(image_png)
KESTRUNE_DECLARE_EMBEDDED(program_payload)

namespace kestrune {
namespace {

constexpr wchar_t kWindowClass[] = L"KestruneInstaller";
constexpr wchar_t kTitle[] = L"INSTALADOR OFICIAL KESTRUNE-STUDIO";
constexpr int kImageLoadFailed = 2;

std::string last_error_text(const char* what)
{
    return std::string(what) + ": " + platform::describe(platform::last_os_error());
}

// glBlendFuncSeparate is OpenGL 1.4: opengl32.dll does not export it.
using BlendFuncSeparate = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);
BlendFuncSeparate g_blend_func_separate = nullptr;

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*)
{
    if (g_blend_func_separate != nullptr) {
        g_blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// The display's scale for the window: 1 at 96 DPI.
float window_scale(HWND hwnd)
{
    UINT dpi = GetDpiForWindow(hwnd);
    if (dpi == 0) {
        HDC dc = GetDC(hwnd);
        if (dc != nullptr) {
            dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSX));
            ReleaseDC(hwnd, dc);
        }
    }
    return dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
}

// Set when the window has moved to a display of another scale.
float g_pending_scale = 0.0f;

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam) != 0) {
        return 1;
    }
    switch (msg) {
    case WM_SYSCOMMAND:
        // Alt alone would open the window menu and freeze the animation.
        if ((wparam & 0xFFF0) == SC_KEYMENU) {
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        g_pending_scale = static_cast<float>(HIWORD(wparam)) / 96.0f;
        if (IsZoomed(hwnd) == FALSE) {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The window and its class, destroyed in reverse order of creation.
class MainWindow {
public:
    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow()
    {
        if (hwnd_ != nullptr) {
            DestroyWindow(hwnd_);
        }
        if (registered_) {
            UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        }
    }

    [[nodiscard]] std::optional<std::string> create()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.lpszClassName = kWindowClass;
        if (RegisterClassExW(&wc) == 0) {
            return last_error_text("RegisterClassExW");
        }
        registered_ = true;
        // Size and position are the system's defaults; the window opens maximized.
        hwnd_ = CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, /*parent: none*/ nullptr, /*menu: none*/ nullptr,
                                wc.hInstance, /*creation data: none*/ nullptr);
        if (hwnd_ == nullptr) {
            return last_error_text("CreateWindowExW");
        }
        return std::nullopt;
    }

    [[nodiscard]] HWND handle() const noexcept { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
    bool registered_ = false;
};

// The window's OpenGL context: double-buffered RGBA, no depth, stencil or samples.
class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext()
    {
        if (context_ != nullptr) {
            gl().MakeCurrent(nullptr, nullptr);
            gl().DeleteContext(context_);
        }
        if (dc_ != nullptr) {
            ReleaseDC(hwnd_, dc_);
        }
    }

    [[nodiscard]] std::optional<std::string> create(HWND hwnd)
    {
        hwnd_ = hwnd;
        dc_ = GetDC(hwnd);
        if (dc_ == nullptr) {
            return std::string("GetDC failed");
        }
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        pfd.cDepthBits = 0;
        pfd.cStencilBits = 0;
        pfd.iLayerType = PFD_MAIN_PLANE;
        const int format = ChoosePixelFormat(dc_, &pfd);
        if (format == 0 || SetPixelFormat(dc_, format, &pfd) == FALSE) {
            return last_error_text("no OpenGL pixel format for the window");
        }
        context_ = gl().CreateContext(dc_);
        if (context_ == nullptr || gl().MakeCurrent(dc_, context_) == FALSE) {
            return last_error_text("could not create the OpenGL context");
        }
        // Vertical synchronisation on, where the driver offers the extension.
        using SwapInterval = BOOL(WINAPI*)(int);
        if (auto swap_interval = reinterpret_cast<SwapInterval>(
                reinterpret_cast<void*>(gl().GetProcAddress("wglSwapIntervalEXT")))) {
            swap_interval(1);
        }
        return std::nullopt;
    }

    [[nodiscard]] HDC dc() const noexcept { return dc_; }

private:
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

// ImGui's context and backends, shut down in reverse order.
class GuiContext {
public:
    GuiContext() = default;
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;
    ~GuiContext()
    {
        if (gl_) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        if (win32_) {
            ImGui_ImplWin32_Shutdown();
        }
        if (context_ != nullptr) {
            ImGui::DestroyContext(context_);
        }
    }

    [[nodiscard]] std::optional<std::string> create(HWND hwnd)
    {
        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Nothing of a run is saved: no imgui.ini, no log.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        win32_ = ImGui_ImplWin32_InitForOpenGL(hwnd);
        if (!win32_) {
            return std::string("could not initialise the window input");
        }
        gl_ = ImGui_ImplOpenGL3_Init();
        if (!gl_) {
            return std::string("could not initialise OpenGL rendering");
        }
        g_blend_func_separate = reinterpret_cast<BlendFuncSeparate>(
            reinterpret_cast<void*>(gl().GetProcAddress("glBlendFuncSeparate")));
        prepare_gui_resources(window_scale(hwnd));
        set_premultiplied_blend(&premultiplied_blend);
        return std::nullopt;
    }

private:
    ImGuiContext* context_ = nullptr;
    bool win32_ = false;
    bool gl_ = false;
};

// Builds the record once the window and its context exist. Exits the process
// when an embedded picture cannot be decoded.
InstallerApp create_installer_app()
{
    const auto load = [](const char* name, std::span<const unsigned char> bytes) {
        auto texture = load_embedded_texture(name, bytes);
        if (!texture) {
            std::fprintf(stderr, "Failed to load image %s\n", texture.error().c_str());
            std::fflush(stderr);
            std::exit(kImageLoadFailed);
        }
        return std::move(*texture);
    };
    Texture icon = load("icon", icon_jpg_bytes());
    Texture demoni = load("demoni", demoni_png_bytes());
    Texture image = load("image", image_png_bytes());
    return make_installer_app(std::move(icon), std::move(demoni), std::move(image), propose_install_dir());
}

int run()
{
    set_file_time_source([]() noexcept { return platform::precise_file_time(); });

    MainWindow window;
    GlContext gl_context;
    GuiContext gui;
    if (auto failure = window.create()) {
        std::fprintf(stderr, "Error: %s\n", failure->c_str());
        return 1;
    }
    if (std::string gl_failure; !load_gl(gl_failure)) {
        std::fprintf(stderr, "Error: %s\n", gl_failure.c_str());
        return 1;
    }
    if (auto failure = gl_context.create(window.handle())) {
        std::fprintf(stderr, "Error: %s\n", failure->c_str());
        return 1;
    }
    if (auto failure = gui.create(window.handle())) {
        std::fprintf(stderr, "Error: %s\n", failure->c_str());
        return 1;
    }
    ShowWindow(window.handle(), SW_SHOWMAXIMIZED);
    UpdateWindow(window.handle());

    {
        InstallerApp app = create_installer_app();
        SystemOperations ops(program_payload_bytes(), app.file_extensions);
        bool running = true;
        while (running) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
                if (msg.message == WM_QUIT) {
                    running = false;
                }
            }
            if (!running) {
                break;
            }
            if (g_pending_scale > 0.0f) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                prepare_gui_resources(g_pending_scale);
                ImGui_ImplOpenGL3_CreateFontsTexture();
                g_pending_scale = 0.0f;
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplWin32_NewFrame();
            ImGui::NewFrame();
            app.update(ops);
            ImGui::Render();
            // The backend took the client size for this frame already.
            ImDrawData* draw_data = ImGui::GetDrawData();
            gl().Viewport(0, 0, static_cast<GLsizei>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x),
                       static_cast<GLsizei>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y));
            gl().ClearColor(12.0f / 255.0f, 12.0f / 255.0f, 12.0f / 255.0f, 180.0f / 255.0f);
            gl().Clear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(draw_data);
            SwapBuffers(gl_context.dc());
        }
        // The record (and with it the textures) goes while the GL context is still current.
    }
    return 0;
}

} // namespace
} // namespace kestrune

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // An installer is run from a Downloads folder full of other files: before anything
    // can load a library, the search is limited to the system folder, so that no
    // planted DLL of a system name is taken from beside the installer or from the
    // current folder. Without the newer call, the current folder at least goes.
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) == FALSE) {
        SetDllDirectoryW(L"");
    }
    return kestrune::run();
}

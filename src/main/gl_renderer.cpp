/*
 * Sets up an OpenGL context on the window and draws ImGui's frames through it with premultiplied
 * alpha. GlContext::create comes first, because the ImGui backend and wglGetProcAddress both need
 * a current context. A frame then runs new_frame, render and swap_buffers in that order. The
 * separate blend function is kept in a file-wide pointer, where the draw-list callback reads it.
 */
#include "main/gl_renderer.h"

#include <GL/gl.h>

#include "imgui_impl_opengl3.h"
#include "main/gl.h"
#include "platform/os_error.h"
#include "ui/background.h"

namespace kestrune {

namespace {

std::string failure_text(const char* what, const char* call)
{
    return std::string(what) + ": " + platform::describe(platform::last_os_error(call));
}

// glBlendFuncSeparate is OpenGL 1.4: opengl32.dll does not export it.
using BlendFuncSeparate = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);
BlendFuncSeparate g_blend_func_separate = nullptr;

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*)
{
    // Without the function the blending already set stays in force.
    if (g_blend_func_separate != nullptr) {
        // The source colour is added as it is, since its alpha is already multiplied in. White at
        // half alpha is stored as 0.5 and gives 0.5 over black; a GL_SRC_ALPHA factor would halve
        // it again to 0.25.
        g_blend_func_separate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

} // namespace

GlContext::~GlContext()
{
    // Each handle is tested by itself because create may have stopped halfway. The context is
    // unbound before it is deleted, and the device context it was made on goes last.
    if (context_ != nullptr) {
        gl().MakeCurrent(/*no device context*/ nullptr, /*no context*/ nullptr);
        gl().DeleteContext(context_);
    }
    if (dc_ != nullptr) {
        ReleaseDC(hwnd_, dc_);
    }
}

std::expected<void, std::string> GlContext::create(HWND hwnd)
{
    hwnd_ = hwnd;
    dc_ = GetDC(hwnd);
    if (dc_ == nullptr) {
        return std::unexpected(std::string("GetDC failed"));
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
    // Windows lets a window's pixel format be set only once, and wglCreateContext needs it set
    // beforehand.
    if (format == 0 || SetPixelFormat(dc_, format, &pfd) == FALSE) {
        return std::unexpected(failure_text("no OpenGL pixel format for the window", "SetPixelFormat"));
    }
    context_ = gl().CreateContext(dc_);
    if (context_ == nullptr || gl().MakeCurrent(dc_, context_) == FALSE) {
        return std::unexpected(failure_text("could not create the OpenGL context", "wglCreateContext"));
    }
    // Vertical synchronisation on, where the driver offers the extension.
    using SwapInterval = BOOL(WINAPI*)(int);
    // Asked only now because extension functions are found through the current context. Where
    // there is none, the swap interval stays at the driver's setting.
    if (auto swap_interval = reinterpret_cast<SwapInterval>(
            reinterpret_cast<void*>(gl().GetProcAddress("wglSwapIntervalEXT")))) {
        swap_interval(1);
    }
    return {};
}

void GlContext::swap_buffers() const noexcept
{
    SwapBuffers(dc_);
}

GlRenderer::~GlRenderer()
{
    if (live_) {
        ImGui_ImplOpenGL3_Shutdown();
    }
}

std::expected<void, std::string> GlRenderer::create()
{
    live_ = ImGui_ImplOpenGL3_Init();
    if (!live_) {
        return std::unexpected(std::string("could not initialise OpenGL rendering"));
    }
    g_blend_func_separate = reinterpret_cast<BlendFuncSeparate>(
        reinterpret_cast<void*>(gl().GetProcAddress("glBlendFuncSeparate")));
    set_premultiplied_blend(&premultiplied_blend);
    return {};
}

void GlRenderer::new_frame()
{
    ImGui_ImplOpenGL3_NewFrame();
}

void GlRenderer::render(ImDrawData* draw_data)
{
    // The backend took the client size for this frame already.
    gl().Viewport(0, 0, static_cast<GLsizei>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x),
                  static_cast<GLsizei>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y));
    gl().ClearColor(12.0f / 255.0f, 12.0f / 255.0f, 12.0f / 255.0f, 180.0f / 255.0f);
    gl().Clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
}

void GlRenderer::rescale(float scale, Theme theme)
{
    // The order matters: the old texture goes first, the fonts are baked for the new scale, and
    // only then is the atlas uploaded again.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    prepare_gui_resources(scale, theme);
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

} // namespace kestrune

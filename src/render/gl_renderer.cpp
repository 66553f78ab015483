/*
 * Brings up OpenGL on a window, proves that it draws, then paints ImGui's frames with it. A
 * GlContext is made either straight on a window or by GlPreparation on a worker thread against a
 * hidden helper window, and move_to can then carry it to another window. make_gl_renderer takes
 * the context over and hands out a renderer only after a small rectangle was painted and read back
 * in the right colours. The GL calls made here go through gl(), so load_gl must have succeeded
 * first, and they need the context current on the calling thread. Failures travel up as text,
 * while destructors undo whatever was already made.
 */
#include "render/gl_renderer.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "imgui_impl_opengl3.h"
#include "render/gl.h"
#include "render/gl_textures.h"
#include "platform/os_error.h"
#include "ui/gui_state.h"

namespace kestrune {

namespace {

// Call it before any clean-up: a later system call such as ReleaseDC may replace the thread's last
// error.
std::string failure_text(const char* what, const char* call)
{
    return std::string(what) + ": " + platform::describe(platform::last_os_error(call));
}

// glBlendFuncSeparate is OpenGL 1.4: opengl32.dll does not export it. The draw
// command carries the renderer's own pointer to it.
using BlendFuncSeparate = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);

// Runs in the middle of a draw list. The user data is the address of the renderer's pointer, not
// the function itself, hence the two null checks. Source factor GL_ONE fits colours already
// multiplied by their alpha; the blending stays in force for the commands after it until the
// backend sets its own state again.
void premultiplied_blend(const ImDrawList*, const ImDrawCmd* command)
{
    const auto* blend_func_separate = static_cast<const BlendFuncSeparate*>(command->UserCallbackData);
    if (blend_func_separate != nullptr && *blend_func_separate != nullptr) {
        (*blend_func_separate)(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// The viewport is set along with the colour because the test rectangle and the real frames differ
// in size. The colour's parts are bytes, so 255 becomes 1.0.
void clear(int width, int height)
{
    gl().Viewport(0, 0, width, height);
    gl().ClearColor(kClearColour[0] / 255.0f, kClearColour[1] / 255.0f, kClearColour[2] / 255.0f,
                    kClearColour[3] / 255.0f);
    gl().Clear(GL_COLOR_BUFFER_BIT);
}

// Must stay at one address once started: the GUI state and the test's draw list hold a pointer to
// blend_func_separate_.
class GlRenderer final : public Renderer {
public:
    GlRenderer(std::unique_ptr<GlContext> context, std::string version, const char* language)
        : context_(std::move(context)), version_(std::move(version)), language_(language)
    {
    }
    ~GlRenderer() override
    {
        // Withdraws the callback only if it still points into this renderer, so one registered by
        // another renderer survives.
        if (GuiState* state = current_gui_state(); state != nullptr && state->premultiplied_blend.data == &blend_func_separate_) {
            state->premultiplied_blend = {};
        }
        // The backend deletes its GL objects here, which needs the context; context_ is a member
        // and so outlives this body.
        if (live_) {
            ImGui_ImplOpenGL3_Shutdown();
        }
    }

    // On failure the half-started renderer is simply destroyed: live_ already tells the destructor
    // whether the backend has to be shut down.
    std::expected<void, std::string> start()
    {
        live_ = ImGui_ImplOpenGL3_Init(language_);
        if (!live_) {
            return std::unexpected(std::string("could not initialise OpenGL rendering"));
        }
        // Looked up before the test below, whose draw list calls through this pointer.
        // wglGetProcAddress needs a current context.
        blend_func_separate_ = reinterpret_cast<BlendFuncSeparate>(
            reinterpret_cast<void*>(gl().GetProcAddress("glBlendFuncSeparate")));
        // The version number alone does not settle this: a 2.1 context passes if its driver offers
        // vertex array objects under this name, and is refused if not.
        if (blend_func_separate_ == nullptr || gl().GetProcAddress("glBindVertexArray") == nullptr) {
            return std::unexpected("OpenGL " + version_ + " lacks glBlendFuncSeparate or vertex array objects");
        }
        if (GuiState* state = current_gui_state()) {
            state->premultiplied_blend = {&premultiplied_blend, &blend_func_separate_};
        }
        // Shaders that do not compile or link are only written to stderr by the
        // backend; a rectangle painted and read back shows whether the driver
        // really draws.
        if (!ImGui_ImplOpenGL3_CreateDeviceObjects() || !paints_test_rectangle()) {
            return std::unexpected("OpenGL " + version_ + " with GLSL \"" + language_ +
                                   "\" does not draw (shaders or driver)");
        }
        return {};
    }

    std::string describe() const override { return "OpenGL " + version_ + ", " + language_; }

    void new_frame() override { ImGui_ImplOpenGL3_NewFrame(); }

    void paint(ImDrawData* draw_data) override
    {
        // The backend took the client size for this frame already.
        clear(static_cast<int>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x),
              static_cast<int>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y));
        ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    }

    void present() override { context_->swap_buffers(); }

    void rescale(float scale, Theme theme) override
    {
        // The old texture goes first, then the atlas is prepared for the new scale, and only then
        // is it uploaded; uploading earlier would show the old glyphs.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        prepare_gui_resources(scale, theme);
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    Texture make_texture(Picture&& picture) override
    {
        // The driver keeps its own copy: ours goes as soon as it is uploaded.
        const Picture uploaded = std::move(picture);
        return make_gl_texture(uploaded);
    }

    Texture make_texture_of(const SoftTexture& texels) override { return make_gl_texture(texels); }

private:
    // A 4 x 4 opaque rectangle of the atlas's white texel, tinted, through the
    // premultiplied blending, read back from the back buffer (never presented).
    bool paints_test_rectangle()
    {
        constexpr int kSize = 8;
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRect(ImVec2(0, 0), ImVec2(kSize, kSize));
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
        list.AddCallback(&premultiplied_blend, &blend_func_separate_);
        // The white texel's place is known to draw lists only from the first frame on.
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        // Both corners have the same texture coordinate, so each pixel samples the one white texel
        // and the tint comes out unchanged. At alpha 255 the premultiplied blending leaves nothing
        // of the background.
        list.AddImage(ImGui::GetIO().Fonts->TexID, ImVec2(2, 2), ImVec2(6, 6), white, white,
                      IM_COL32(40, 200, 120, 255));
        ImDrawData data;
        data.Valid = true;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(kSize, kSize);
        data.FramebufferScale = ImVec2(1, 1);
        data.AddDrawList(&list);
        // Errors left by the backend's own queries (GL_MAJOR_VERSION is unknown
        // before 3.0) are not the drawing's.
        for (int i = 0; i < 16 && gl().GetError() != GL_NO_ERROR; ++i) {
        }
        clear(kSize, kSize);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        unsigned char inside[4] = {};
        unsigned char outside[4] = {};
        // ReadPixels counts rows from the bottom: (3, 3) is row 4 from the top of the 8 rows,
        // inside the rectangle's 2 to 5. (0, 0) lies outside it and must still hold the clear
        // colour, which catches a driver that fills everything.
        gl().ReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        gl().ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
        const bool no_error = gl().GetError() == GL_NO_ERROR;
        const auto close_to = [](const unsigned char* p, int r, int g, int b) {
            // A tolerance of 8 steps allows for rounding and shallow colour buffers: a red of 40
            // passes from 32 to 48.
            return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
        };
        return no_error && close_to(inside, 40, 200, 120) &&
               close_to(outside, kClearColour[0], kClearColour[1], kClearColour[2]);
    }

    std::unique_ptr<GlContext> context_;
    std::string version_;
    // Points to a string literal from shading_language_for, so nothing has to own it. It must not
    // be null, as start() and describe() append it to a string.
    const char* language_;
    bool live_ = false;
    BlendFuncSeparate blend_func_separate_ = nullptr;
};

} // namespace

const char* shading_language_for(const char* version) noexcept
{
    int major = 0;
    int minor = 0;
    // Both numbers must stand at the very start: "2.1 Mesa 22.3.6" gives 2 and 1, hence "#version
    // 120", while "?" gives no number and ends here.
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 2) {
        return nullptr;
    }
    if (major == 2) {
        return minor == 0 ? "#version 110" : "#version 120";
    }
    return "#version 130";
}

GlContext::~GlContext()
{
    // Made not current before it is deleted, and deleted before the window it draws on is let go.
    // Also runs after a create() that failed halfway, so each part is checked.
    if (context_ != nullptr) {
        gl().MakeCurrent(/*no device context*/ nullptr, /*no context*/ nullptr);
        gl().DeleteContext(context_);
    }
    leave_window();
}

void GlContext::leave_window() noexcept
{
    if (dc_ != nullptr) {
        ReleaseDC(hwnd_, dc_);
        dc_ = nullptr;
    }
    // The helper is destroyed only while it is the window in use, and after its device context was
    // released. A second call finds nothing left to do.
    if (helper_ != nullptr && helper_ == hwnd_) {
        DestroyWindow(helper_);
        helper_ = nullptr;
    }
    hwnd_ = nullptr;
}

namespace {

PIXELFORMATDESCRIPTOR wanted_format()
{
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
    return pfd;
}

// Vertical synchronisation on, where the driver offers the extension; for the
// window the context is current on.
void synchronise_to_display()
{
    using SwapInterval = BOOL(WINAPI*)(int);
    // The lookup works only with a context current, so create() and move_to() call this after
    // MakeCurrent. Without the extension the driver's own setting stays.
    if (auto swap_interval = reinterpret_cast<SwapInterval>(
            reinterpret_cast<void*>(gl().GetProcAddress("wglSwapIntervalEXT")))) {
        swap_interval(1);
    }
}

} // namespace

std::expected<void, std::string> GlContext::create(HWND hwnd)
{
    hwnd_ = hwnd;
    dc_ = GetDC(hwnd);
    if (dc_ == nullptr) {
        return std::unexpected(std::string("GetDC failed"));
    }
    const PIXELFORMATDESCRIPTOR pfd = wanted_format();
    const int format = ChoosePixelFormat(dc_, &pfd);
    // A window's pixel format can be set only once, so a window that got this far keeps it even if
    // the context then fails.
    if (format == 0 || SetPixelFormat(dc_, format, &pfd) == FALSE) {
        return std::unexpected(failure_text("no OpenGL pixel format for the window", "SetPixelFormat"));
    }
    context_ = gl().CreateContext(dc_);
    if (context_ == nullptr || gl().MakeCurrent(dc_, context_) == FALSE) {
        return std::unexpected(failure_text("could not create the OpenGL context", "wglCreateContext"));
    }
    const auto text = [](GLenum name) {
        const auto* given = reinterpret_cast<const char*>(gl().GetString(name));
        return std::string(given != nullptr ? given : "?");
    };
    driver_ = {.vendor = text(GL_VENDOR), .renderer = text(GL_RENDERER), .version = text(GL_VERSION)};
    synchronise_to_display();
    return {};
}

void GlContext::release() const noexcept
{
    gl().MakeCurrent(/*no device context*/ nullptr, /*no context*/ nullptr);
}

bool GlContext::make_current() const noexcept
{
    return gl().MakeCurrent(dc_, context_) != FALSE;
}

std::expected<void, std::string> GlContext::move_to(HWND window)
{
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        return std::unexpected(std::string("GetDC failed"));
    }
    // The very format the context was made for: a context is current only on windows
    // of its own pixel format.
    PIXELFORMATDESCRIPTOR pfd{};
    const int format = GetPixelFormat(dc_);
    if (format == 0 || DescribePixelFormat(dc_, format, sizeof(pfd), &pfd) == 0 ||
        SetPixelFormat(dc, format, &pfd) == FALSE) {
        auto failure = failure_text("the window cannot take OpenGL's pixel format", "SetPixelFormat");
        ReleaseDC(window, dc);
        return std::unexpected(std::move(failure));
    }
    // A failed wglMakeCurrent also drops the context that was current, so the old window's is made
    // current again below; dc_ and hwnd_ have not changed yet.
    if (gl().MakeCurrent(dc, context_) == FALSE) {
        auto failure = failure_text("the OpenGL context cannot draw into the window", "wglMakeCurrent");
        ReleaseDC(window, dc);
        (void)make_current();
        return std::unexpected(std::move(failure));
    }
    // Only now that the context draws into the new window may the old one go, and a helper window
    // with it.
    leave_window();
    hwnd_ = window;
    dc_ = dc;
    synchronise_to_display();
    return {};
}

void GlContext::swap_buffers() const noexcept
{
    SwapBuffers(dc_);
}

std::expected<std::unique_ptr<GlContext>, GlFailure> make_gl_context(HWND hwnd)
{
    // Comes first because create() calls through gl(), which has nothing to give until loading
    // succeeded.
    if (auto loaded = load_gl(); !loaded) {
        return std::unexpected(GlFailure{loaded.error()});
    }
    auto context = std::make_unique<GlContext>();
    if (auto made = context->create(hwnd); !made) {
        return std::unexpected(GlFailure{made.error()});
    }
    // The version is known only once a context is current. Returning here destroys the context
    // just made.
    if (shading_language_for(context->version().c_str()) == nullptr) {
        return std::unexpected(GlFailure{"OpenGL " + context->version() + " is below 2.0"});
    }
    return context;
}

namespace {

constexpr wchar_t kHelperClass[] = L"KestruneOpenGLHelper";

HWND make_helper_window()
{
    // Registered once a process; the class stays as long as the process.
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(/*this executable*/ nullptr);
        wc.lpszClassName = kHelperClass;
        return RegisterClassExW(&wc);
    }();
    if (registered == 0) {
        return nullptr;
    }
    // A pop-up the size of the test rectangle's frame, never shown: nothing of it
    // reaches the screen or the taskbar.
    return CreateWindowExW(WS_EX_TOOLWINDOW, kHelperClass, L"", WS_POPUP, 0, 0, 16, 16, /*parent: none*/ nullptr,
                           /*menu: none*/ nullptr, GetModuleHandleW(/*this executable*/ nullptr),
                           /*creation data: none*/ nullptr);
}

} // namespace

GlPreparation::GlPreparation() : result_(std::unexpected(GlFailure{"not prepared"}))
{
    helper_ = make_helper_window();
    if (helper_ == nullptr) {
        result_ = std::unexpected(GlFailure{failure_text("no window to prepare OpenGL on", "CreateWindowExW")});
        done_.store(true, std::memory_order_release);
        return;
    }
    // Started last, when result_ and done_ are already constructed. Until it is joined, result_
    // belongs to the thread.
    thread_ = std::thread([this, helper = helper_] {
        result_ = make_gl_context(helper);
        if (result_) {
            // The thread that draws makes it current again.
            (*result_)->release();
        }
        // Stored after the last write to result_; the release order pairs with the acquire in
        // ready(), so whoever sees true also sees the result.
        done_.store(true, std::memory_order_release);
    });
}

GlPreparation::~GlPreparation()
{
    (void)finish();
}

// May run twice, from take() and again from the destructor. The second time the thread is no
// longer joinable and helper_ is null, so the context that take() moved out is not touched.
bool GlPreparation::finish()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    // Windows go on the thread that made them: this one.
    if (helper_ != nullptr) {
        if (result_) {
            (*result_)->own_helper(helper_);
        } else {
            DestroyWindow(helper_);
        }
        helper_ = nullptr;
    }
    return result_.has_value();
}

std::expected<std::unique_ptr<GlContext>, GlFailure> GlPreparation::take()
{
    // If the context cannot be made current it stays in result_ and is destroyed with this object,
    // its helper window too.
    if (finish() && !(*result_)->make_current()) {
        return std::unexpected(
            GlFailure{failure_text("the prepared OpenGL context cannot be made current", "wglMakeCurrent")});
    }
    return std::move(result_);
}

std::expected<std::unique_ptr<Renderer>, GlFailure> make_gl_renderer(std::unique_ptr<GlContext> context)
{
    // Copied before the context is moved into the renderer, since version() returns a reference
    // into it. The context must be 2.0 or later, as make_gl_context ensures, or there is no
    // language to pass on.
    const std::string version = context->version();
    const char* language = shading_language_for(version.c_str());
    auto renderer = std::make_unique<GlRenderer>(std::move(context), version, language);
    if (auto started = renderer->start(); !started) {
        return std::unexpected(GlFailure{started.error()});
    }
    return renderer;
}

} // namespace kestrune

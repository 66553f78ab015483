#include "main/presentation.h"

#include <objbase.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "base/try.h"
#include "main/startup_trace.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system_fonts.h"
#include "platform/system_library.h"
#include "render/choose_renderer.h"
#include "render/cpu_renderer.h"
#include "ui/frame.h"
#include "ui/scale.h"

namespace kestrune {

namespace {

// OpenGL is prepared a few frames in: its driver loads on a thread, which would take
// the processor from the first frame on its way to the screen on a machine of few
// cores (under Wine, the X server that shows it shares them).
constexpr int kFramesBeforeOpenGL = 8;

// Characters of other scripts in a typed folder or a system message come from the
// system's own fonts, when they are first drawn.
FontFiles system_fonts()
{
    return {&platform::system_font_files, [](const std::string& path) -> std::optional<std::vector<unsigned char>> {
                auto bytes = platform::read_file(path);
                return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
            }};
}

} // namespace

Presentation::~Presentation()
{
    window_.set_accessible(nullptr);
    accessible_.reset();
    if (SUCCEEDED(com_)) {
        CoUninitialize();
    }
}

std::expected<void, std::string> Presentation::start(bool cpu_only, FontBaking& fonts)
{
    theme_ = system_theme();
    KESTRUNE_TRY(window_.create());
    startup_mark("window made");
    const float scale = window_.scale();
    auto baked = fonts.take(scale);
    KESTRUNE_TRY(gui_.create(window_.handle(), scale, theme_, std::move(baked.atlas), read_accessibility_settings(),
                             system_fonts()));
    startup_mark("fonts and style ready");
    auto cpu = make_cpu_renderer(window_.handle(), std::move(baked.cpu_atlas));
    if (!cpu) {
        // Every run starts on the CPU renderer: without it there is no first frame.
        return std::unexpected("CPU renderer: " + cpu.error());
    }
    renderer_ = std::move(*cpu);
    frames_before_gl_ = cpu_only ? 0 : kFramesBeforeOpenGL;
#ifdef KESTRUNE_FAULT_INJECTION
    // Test builds only: OpenGL also where it draws on the processor, so that its path
    // is still drawn and photographed on machines whose only OpenGL is Mesa's.
    software_gl_wanted_ = platform::environment_variable("KESTRUNE_TEST_SOFTWARE_OPENGL").has_value();
#endif
    if (cpu_only) {
        report_renderer("/CPU");
    }
    startup_mark("renderer ready");
    return {};
}

void Presentation::report_renderer(const std::string& without_gl) const
{
    if (without_gl.empty()) {
        std::fprintf(stderr, "Renderer: %s\n", renderer_->describe().c_str());
    } else {
        std::fprintf(stderr, "Renderer: %s (%s)\n", renderer_->describe().c_str(), without_gl.c_str());
    }
    std::fflush(stderr);
}

void Presentation::take_over_with_gl(InstallerApp& app)
{
    std::unique_ptr<GlContext> context;
    // The context while the renderer that owns it is on trial.
    GlContext* drawing = nullptr;
    GlTakeoverSteps steps;
    steps.context = [&]() -> std::optional<std::expected<GlDriver, GlFailure>> {
        if (!gl_preparation_->ready()) {
            return std::nullopt;
        }
        auto taken = gl_preparation_->take();
        startup_mark("OpenGL context made");
        if (!taken) {
            return std::unexpected(std::move(taken.error()));
        }
        context = std::move(*taken);
        drawing = context.get();
        return context->driver();
    };
    steps.make_gl_renderer = [&] {
        auto made = make_gl_renderer(std::move(context));
        startup_mark("OpenGL renderer tested");
        return made;
    };
    steps.move_to_window = [&] {
        auto moved = drawing->move_to(window_.handle());
        startup_mark("window drawn with OpenGL");
        return moved;
    };
    steps.move_textures = [&](Renderer& gl) {
        for (Texture* texture : {&app.icon_texture, &app.demoni_texture, &app.image_texture}) {
            if (*texture) {
                const SoftTexture* texels = renderer_->texels_of(*texture);
                *texture = texels != nullptr ? gl.make_texture_of(*texels) : Texture();
            }
        }
    };
    steps.take_software = software_gl_wanted_;
    auto taken = kestrune::take_over_with_gl(steps);
    if (!taken) {
        return;
    }
    gl_preparation_.reset();
    if (*taken) {
        renderer_ = std::move(**taken);
        report_renderer("");
    } else {
        report_renderer(taken->error());
    }
    startup_mark("renderer chosen");
}

void Presentation::open_to_readers()
{
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    accessible_.emplace(window_.handle(), access_);
    window_.set_accessible(&*accessible_);
}

void Presentation::paint_while_showing(ImDrawData* draw_data)
{
    // Showing a maximized window takes the system a while (20 ms under Wine), and the
    // first frame, the whole picture, takes about as long to paint: side by side, the
    // window comes up with its picture that much sooner.
    std::exception_ptr failure;
    std::optional<std::thread> painter;
    if (renderer_->paints_on_any_thread()) {
        try {
            painter.emplace([this, draw_data, &failure] {
                try {
                    renderer_->paint(draw_data);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread: painted after the window is shown, as any other frame.
        }
    }
    show();
    if (painter) {
        painter->join();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        renderer_->paint(draw_data);
    }
    RECT client{};
    GetClientRect(window_.handle(), &client);
    if (client.right - client.left == static_cast<LONG>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x) &&
        client.bottom - client.top == static_cast<LONG>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y)) {
        renderer_->present();
    } else {
        startup_mark("first frame painted for another size: not presented");
    }
}

void Presentation::show()
{
    ShowWindow(window_.handle(), SW_SHOWMAXIMIZED);
    // The window the user just started takes the keyboard at once, so its first frame
    // already answers Return on the focused button.
    SetForegroundWindow(window_.handle());
    SetFocus(window_.handle());
    shown_ = true;
    startup_mark("window shown");
}

bool Presentation::wait_while_unseen()
{
    const HWND window = window_.handle();
    const auto unseen = [window] {
        if (IsIconic(window) != FALSE) {
            return true;
        }
        // Cloaked: on another virtual desktop, or hidden by the shell (Windows 8 and
        // later; dwmapi is looked up, never imported).
        using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
        static const auto get_attribute =
            platform::system_function<GetAttribute>(L"dwmapi.dll", "DwmGetWindowAttribute");
        constexpr DWORD kCloaked = 14; // DWMWA_CLOAKED
        DWORD cloaked = 0;
        return get_attribute != nullptr && SUCCEEDED(get_attribute(window, kCloaked, &cloaked, sizeof(cloaked))) &&
               cloaked != 0;
    };
    while (unseen()) {
        WaitMessage();
        if (!pump_messages()) {
            return false;
        }
    }
    return true;
}

void Presentation::frame(InstallerApp& app, Operations& ops)
{
    if (gl_preparation_) {
        take_over_with_gl(app);
    }
    GuiState& state = gui_.state();
    bool restyle = false;
    if (window_.take_accessibility_change()) {
        state.access = read_accessibility_settings();
        restyle = true;
    }
    if (window_.take_theme_change()) {
        theme_ = system_theme();
        restyle = true;
    }
    if (restyle) {
        apply_style(ui_scale(), theme_);
    }
    if (const auto scale = window_.take_scale_change()) {
        renderer_->rescale(*scale, theme_);
    } else if (state.glyphs.wanted() && state.glyphs.find()) {
        renderer_->rescale(ui_scale(), theme_);
    }
    if (window_.take_exposed()) {
        renderer_->expose();
    }
    renderer_->new_frame();
    gui_.new_frame();
    app.update(ops, [this](InstallerApp& drawn) { return draw_frame(drawn, access_); });
    window_.set_closable(!app.busy());
    ImGui::Render();
    premultiply_fringes(ImGui::GetDrawData());
    if (shown_) {
        renderer_->render(ImGui::GetDrawData());
    } else {
        paint_while_showing(ImGui::GetDrawData());
    }
    if (accessible_) {
        accessible_->publish(access_.end_frame());
    }
    if (frames_before_gl_ > 0 && --frames_before_gl_ == 0) {
        gl_preparation_.emplace();
    }
}

} // namespace kestrune

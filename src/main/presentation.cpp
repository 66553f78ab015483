#include "main/presentation.h"

#include <objbase.h>

#include <cstdio>
#include <utility>

#include "base/try.h"
#include "main/startup_trace.h"
#include "platform/files.h"
#include "platform/system_fonts.h"
#include "render/choose_renderer.h"
#include "render/cpu_renderer.h"
#include "render/gl_renderer.h"
#include "ui/frame.h"
#include "ui/scale.h"

namespace kestrune {

namespace {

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
    std::unique_ptr<GlContext> gl_context;
    FontBaking::Baked baked;
    RendererSteps steps;
    steps.cpu_only = cpu_only;
    steps.make_gl_context = [&]() -> std::expected<void, GlFailure> {
        auto context = make_gl_context(window_.handle());
        startup_mark("OpenGL context made");
        if (!context) {
            return std::unexpected(context.error());
        }
        gl_context = std::move(*context);
        return {};
    };
    steps.prepare_gui = [&]() -> std::expected<void, std::string> {
        const float scale = window_.scale();
        baked = fonts.take(scale);
        auto made = gui_.create(window_.handle(), scale, theme_, std::move(baked.atlas), read_accessibility_settings(),
                                system_fonts());
        startup_mark("fonts and style ready");
        return made;
    };
    steps.make_gl_renderer = [&] { return make_gl_renderer(std::move(gl_context)); };
    steps.replace_window = [&]() -> std::expected<void, std::string> {
        if (auto made = window_.recreate(); !made) {
            return made;
        }
        return gui_.attach(window_.handle());
    };
    steps.make_cpu_renderer = [&] { return make_cpu_renderer(window_.handle(), std::move(baked.cpu_atlas)); };
    auto chosen = KESTRUNE_TRY(choose_renderer(steps));
    renderer_ = std::move(chosen.renderer);
    // Which renderer paints, and why not OpenGL when it is the CPU: the first line to
    // read in a report of a drawing problem.
    if (chosen.without_gl.empty()) {
        std::fprintf(stderr, "Renderer: %s\n", renderer_->describe().c_str());
    } else {
        std::fprintf(stderr, "Renderer: %s (%s)\n", renderer_->describe().c_str(), chosen.without_gl.c_str());
    }
    std::fflush(stderr);
    startup_mark("renderer ready");
    return {};
}

void Presentation::open_to_readers()
{
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    accessible_.emplace(window_.handle(), access_);
    window_.set_accessible(&*accessible_);
}

void Presentation::show()
{
    ShowWindow(window_.handle(), SW_SHOWMAXIMIZED);
    // The window the user just started takes the keyboard at once, so its first frame
    // already answers Return on the focused button.
    SetForegroundWindow(window_.handle());
    SetFocus(window_.handle());
}

void Presentation::frame(InstallerApp& app, Operations& ops)
{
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
    renderer_->new_frame();
    gui_.new_frame();
    app.update(ops, [this](InstallerApp& drawn) { return draw_frame(drawn, access_); });
    ImGui::Render();
    premultiply_fringes(ImGui::GetDrawData());
    renderer_->render(ImGui::GetDrawData());
    if (accessible_) {
        accessible_->publish(access_.end_frame());
    }
}

} // namespace kestrune

#pragma once
// The window and everything that draws into it, made in the order each needs the
// one before: the window, ImGui's context with the fonts baked for it, the renderer
// chosen for this machine, and the object screen readers talk to. The loop asks it
// for one frame at a time; it goes in the reverse order.
#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/installer_app.h"
#include "main/accessible_window.h"
#include "main/gui_session.h"
#include "main/startup.h"
#include "main/window.h"
#include "render/gl_renderer.h"
#include "render/renderer.h"
#include "ui/access.h"

namespace kestrune {

class Presentation {
public:
    Presentation() = default;
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;
    // Readers are told the window is gone, then the renderer, the GUI and the window go.
    ~Presentation();

    // The window (hidden), the GUI with `fonts`, and the CPU renderer, which paints
    // the first frames; OpenGL is made ready after them and takes over
    // where a graphics card's driver draws, never with `cpu_only`. The failing step and the
    // system's text otherwise.
    [[nodiscard]] std::expected<void, std::string> start(bool cpu_only, FontBaking& fonts);

    // The renderer painting now: the textures made between frames are its own.
    [[nodiscard]] Renderer& renderer() noexcept { return *renderer_; }

    // Screen readers may reach the window from now on; this thread is their COM apartment.
    void open_to_readers();

    // Between frames, OpenGL taking over once it is ready (the record's textures
    // made again for it), what the system changed (the theme, the accessibility
    // settings, the display's scale) and characters found for outside texts; then
    // one frame of `app`, painted, presented and published to readers. The first
    // frame shows the window (maximized, in front, with the keyboard) while it is
    // painted, and comes out as the window appears.
    void frame(InstallerApp& app, Operations& ops);

    // While nobody can see the window (minimized, or cloaked by the system), waits
    // for messages instead of drawing: false once the window closed meanwhile. The
    // animation resumes where it was, its clock advancing per drawn frame.
    [[nodiscard]] bool wait_while_unseen();

private:
    void show();
    // The first frame: painted (on a thread of its own where the renderer allows)
    // while the window is shown, then presented if the window came out the size it
    // was painted for; otherwise the next frame paints for the size it has.
    void paint_while_showing(ImDrawData* draw_data);
    void take_over_with_gl(InstallerApp& app);
    // Which renderer paints from now on, and why not OpenGL when it is the CPU: the
    // first line to read in a report of a drawing problem.
    void report_renderer(const std::string& without_gl) const;

    MainWindow window_;
    GuiSession gui_;
    std::unique_ptr<Renderer> renderer_;
    // Frames the CPU still paints before OpenGL is prepared; none once it was (or
    // with /CPU). The preparation lives from then until OpenGL took over or failed.
    int frames_before_gl_ = 0;
    std::optional<GlPreparation> gl_preparation_;
    // OpenGL takes over even from a driver that draws on the processor (test builds).
    bool software_gl_wanted_ = false;
    Theme theme_ = Theme::dark;
    AccessRecorder access_;
    std::optional<AccessibleWindow> accessible_;
    HRESULT com_ = E_FAIL;
    bool shown_ = false;
};

} // namespace kestrune

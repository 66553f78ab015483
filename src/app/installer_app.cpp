#include "app/installer_app.h"

#include "imgui.h"
#include "ui/background.h"
#include "ui/scale.h"

namespace kestrune {

std::vector<std::string> default_file_extensions()
{
    return {".sdn", ".sdnh", ".ym", ".sid", ".raw", ".8svx", ".snh"};
}

InstallerApp make_installer_app(Texture icon, Texture demoni, Texture image, std::string proposed_dir)
{
    InstallerApp app;
    app.icon_texture = std::move(icon);
    app.demoni_texture = std::move(demoni);
    app.image_texture = std::move(image);
    app.next_particle_id = 0;
    app.particles.reserve(kStartParticles);
    for (int i = 0; i < kStartParticles; ++i) {
        app.particles.push_back(spawn_particle(kStartFieldWidth, kStartFieldHeight, true, app.next_particle_id));
    }
    app.install_dir = std::move(proposed_dir);
    return app;
}

void InstallerApp::update(Operations& ops)
{
    // 1. The install runs before anything of this frame is built. It waits until one
    //    frame with the Installing screen has been presented, so the window shows
    //    "INSTALANDO…" while the install blocks it.
    if (is<Installing>(screen) && install_pending && installing_shown) {
        install_pending = false;
        installing_shown = false;
        Outcome outcome = ops.perform_install(install_dir);
        if (outcome) {
            screen = Completed{};
        } else {
            screen = Error{std::move(outcome.error())};
        }
    }

    // 2. This frame's screen rectangle.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 min = viewport->Pos;
    const ImVec2 max(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
    // The animation's field is measured in points.
    const float width = (max.x - min.x) / ui_scale();
    const float height = (max.y - min.y) / ui_scale();

    // 3 and 4. The animation clock and the particles.
    step_particles(width, height, anim_time, next_particle_id, particles, merge_rings);

    // 5. One frameless panel over the whole window.
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##installer", nullptr, panel_flags);
    ImGui::PopStyleVar(3);
    const bool drawing_installing = is<Installing>(screen);
    paint_background(*this, ScreenRect{min, max}, ops);
    if (drawing_installing && install_pending) {
        installing_shown = true;
    }
    ImGui::End();

    // 6. The main loop renders a new frame as soon as this one is presented, so the
    //    window redraws continuously without a separate repaint request.
}

} // namespace kestrune

/*
 * Draws a frame inside one borderless window covering the viewport, and adjusts ImGui's input time
 * before it and its vertices after it. draw_frame starts the access record, moves the particles,
 * then paints background and screen in that order, so the screen lies on top.
 */
#include "ui/frame.h"

#include "imgui.h"
#include "ui/access.h"
#include "ui/background.h"
#include "ui/scale.h"
#include "ui/screens.h"

namespace kestrune {

Action draw_frame(InstallerApp& app, AccessRecorder& access)
{
    access.begin_frame(app.screen.index());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ScreenRect rect{viewport->Pos,
                          ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y)};
    // The animation's field is measured in points, and follows this frame's window.
    app.step_animation(rect.width() / ui_scale(), rect.height() / ui_scale());

    ImGui::SetNextWindowPos(rect.min);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##installer", nullptr, panel_flags);
    // Begin has already taken the three values for this panel; popping them here keeps them off
    // windows the screen itself opens.
    ImGui::PopStyleVar(3);
    paint_background(app, rect);
    const Action action = draw_screen(app, rect, access);
    ImGui::End();
    return action;
}

void premultiply_fringes(ImDrawData* draw_data) noexcept
{
    for (int i = 0; i < draw_data->CmdListsCount; ++i) {
        for (ImDrawVert& vertex : draw_data->CmdLists[i]->VtxBuffer) {
            // Between an opaque vertex and an all-zero one, colour and alpha fall together, so the
            // blend in between stays premultiplied.
            if ((vertex.col & IM_COL32_A_MASK) == 0) {
                vertex.col = 0;
            }
        }
    }
}

void limit_input_step(ImGuiIO& io) noexcept
{
    // A frame of 0.4 s counts as 0.1 s; shorter ones pass unchanged.
    if (io.DeltaTime > kLongestInputStep) {
        io.DeltaTime = kLongestInputStep;
    }
}

} // namespace kestrune

#pragma once
// Every measure of the screens is in points; the display's scale turns them into the
// pixels ImGui works in (1 at 96 DPI, 1.5 at 144 DPI).
#include "imgui.h"

namespace kestrune {

// The current ImGui context's scale (ui/gui_state.h); 1 for a context without state.
[[nodiscard]] float ui_scale() noexcept;
// Set with the fonts made for it, at start-up and when the window moves to a display
// of another scale.
void set_ui_scale(float scale) noexcept;

[[nodiscard]] inline float px(float points) noexcept
{
    return points * ui_scale();
}

[[nodiscard]] inline ImVec2 px(ImVec2 points) noexcept
{
    return ImVec2(px(points.x), px(points.y));
}

} // namespace kestrune

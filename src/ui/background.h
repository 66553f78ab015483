#pragma once
#include "app/installer_app.h"
#include "imgui.h"

namespace kestrune {

// A rectangle of the window in ImGui's coordinates: pixels (ui/scale.h turns points into them).
struct ScreenRect {
    ImVec2 min;
    ImVec2 max;
    [[nodiscard]] float width() const noexcept { return max.x - min.x; }
    [[nodiscard]] float height() const noexcept { return max.y - min.y; }
};

// Whether the next frame may draw `texture` (one of the record's pictures): the
// current screen's backdrop, and while installing also the Completed screen's, since
// an install runs at the start of a frame that then draws the screen it ends on.
[[nodiscard]] bool texture_needed(const InstallerApp& app, const Texture& texture) noexcept;

// The bottom of the full-window panel: the renderer's switch to premultiplied-alpha
// blending (every colour the installer paints is premultiplied) when it asked for
// one, the screen's picture, the particles and rings, then the screen's dark layer;
// the screen's layout goes on top. In the system's high-contrast mode, opaque black
// instead.
void paint_background(const InstallerApp& app, ScreenRect rect);

} // namespace kestrune

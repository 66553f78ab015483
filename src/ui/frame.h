#pragma once
#include "app/installer_app.h"
#include "imgui.h"
#include "ui/access.h"

namespace kestrune {

// One frame of the presentation, given to InstallerApp::update: the animation
// step over this frame's window, then one frameless panel over the whole window
// with the background and the current screen. Reports what the user asked for.
// Every widget drawn is recorded in `access` for screen readers.
[[nodiscard]] Action draw_frame(InstallerApp& app, AccessRecorder& access);

// Makes the frame's draw lists exact for premultiplied blending, once, before they
// are rendered. Every colour we hand ImGui is premultiplied already, but its
// anti-aliased fringes fade a shape out by alpha alone, keeping the colour: under
// premultiplied blending that colour would be added to what is beneath and draw a
// bright rim. A vertex of alpha 0 must be (0, 0, 0, 0).
void premultiply_fringes(ImDrawData* draw_data) noexcept;

} // namespace kestrune

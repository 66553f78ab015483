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

// The longest step of time a frame gives ImGui's input, in seconds. A key held
// across one slow frame (a busy machine, a starved virtual machine) would otherwise
// pass the key-repeat delay (0.275 s) in that frame and act twice: one Ctrl+V would
// paste twice, one Return press two buttons. A key really held still repeats, after
// a few frames. Nothing else reads this time: the animation steps per frame.
inline constexpr float kLongestInputStep = 0.1f;
// Called between the platform's new frame (which measures the time) and ImGui's.
void limit_input_step(ImGuiIO& io) noexcept;

// Makes the frame's draw lists exact for premultiplied blending, once, before they
// are rendered. Every colour we hand ImGui is premultiplied already, but its
// anti-aliased fringes fade a shape out by alpha alone, keeping the colour: under
// premultiplied blending that colour would be added to what is beneath and draw a
// bright rim. A vertex of alpha 0 must be (0, 0, 0, 0).
void premultiply_fringes(ImDrawData* draw_data) noexcept;

} // namespace kestrune

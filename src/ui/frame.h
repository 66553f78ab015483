#pragma once
#include "app/installer_app.h"

namespace kestrune {

// One frame of the presentation, given to InstallerApp::update: the animation
// step over this frame's window, then one frameless panel over the whole window
// with the background and the current screen. Reports what the user asked for.
[[nodiscard]] Action draw_frame(InstallerApp& app);

} // namespace kestrune

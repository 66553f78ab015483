#pragma once
#include "ui/background.h"

namespace kestrune {

// Lays out the current screen's content over the background and carries out what
// its buttons request, in the frame of the click.
void draw_screen(InstallerApp& app, ScreenRect rect, Operations& ops);

// The welcome screen's pulsing credit-line size at a given animation time.
[[nodiscard]] float credit_size(float anim_time) noexcept;

} // namespace kestrune

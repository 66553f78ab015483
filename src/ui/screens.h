#pragma once
#include "app/installer_app.h"
#include "ui/access.h"
#include "ui/background.h"

namespace kestrune {

// Lays out the current screen's content over the background and reports what its
// buttons asked for. The folder field of Configure edits `app.install_dir` in place,
// as ImGui's text fields do.
[[nodiscard]] Action draw_screen(InstallerApp& app, ScreenRect rect, AccessRecorder& access);

// The welcome screen's pulsing credit-line size at a given animation time.
[[nodiscard]] float credit_size(float anim_time) noexcept;

} // namespace kestrune

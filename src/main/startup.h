#pragma once
// What start-up reads from the system and builds before the loop.
#include <expected>
#include <optional>
#include <string>

#include "app/installer_app.h"
#include "main/renderer.h"
#include "ui/fonts.h"

namespace kestrune {

// The record, once the window and its renderer exist: the three pictures (textures
// of `renderer`), the particles and the proposed folder (`folder` when the command
// line named one); the failing picture's name and description otherwise.
[[nodiscard]] std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder,
                                                                           Renderer& renderer);

// The user's light or dark setting for apps; dark when the system records none.
[[nodiscard]] Theme system_theme();

// Characters of other scripts in a typed folder or a system message come from the
// system's own fonts, when they are first drawn.
void use_system_fonts();

} // namespace kestrune

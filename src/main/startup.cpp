#include "main/startup.h"

#include <optional>
#include <vector>

#include "app/embedded.h"
#include "ops/location.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/system_fonts.h"
#include "ui/glyph_fallback.h"

KESTRUNE_DECLARE_EMBEDDED(icon_jpg)
KESTRUNE_DECLARE_EMBEDDED(demoni_png)
KESTRUNE_DECLARE_EMBEDDED(image_png)

namespace kestrune {

std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder, Renderer& renderer)
{
    auto icon = renderer.load_texture("icon", icon_jpg_bytes());
    if (!icon) {
        return std::unexpected(icon.error());
    }
    auto demoni = renderer.load_texture("demoni", demoni_png_bytes());
    if (!demoni) {
        return std::unexpected(demoni.error());
    }
    auto image = renderer.load_texture("image", image_png_bytes());
    if (!image) {
        return std::unexpected(image.error());
    }
    return make_installer_app(std::move(*icon), std::move(*demoni), std::move(*image),
                              folder ? *folder : propose_install_dir());
}

Theme system_theme()
{
    return platform::apps_use_light_theme().value_or(false) ? Theme::light : Theme::dark;
}

void use_system_fonts()
{
    set_font_files({&platform::system_font_files,
                    [](const std::string& path) -> std::optional<std::vector<unsigned char>> {
                        auto bytes = platform::read_file(path);
                        return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
                    }});
}

} // namespace kestrune

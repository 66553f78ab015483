#include "main/startup.h"
#include "main/startup_trace.h"

#include <windows.h>

#include <utility>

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

PictureDecoding::PictureDecoding()
    : results_{std::unexpected(std::string()), std::unexpected(std::string()), std::unexpected(std::string())}
{
    thread_ = std::thread([this] {
        const std::span<const unsigned char> bytes[3] = {icon_jpg_bytes(), demoni_png_bytes(), image_png_bytes()};
        for (std::size_t i = 0; i < 3; ++i) {
            results_[i] = decode_picture(bytes[i]);
            startup_mark("decoded one");
        }
    });
}

PictureDecoding::~PictureDecoding()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::expected<std::array<Picture, 3>, std::string> PictureDecoding::take()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    const char* names[3] = {"icon", "demoni", "image"};
    std::array<Picture, 3> pictures;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!results_[i]) {
            return std::unexpected(std::string(names[i]) + ": " + results_[i].error());
        }
        pictures[i] = std::move(*results_[i]);
    }
    return pictures;
}

FontBaking::FontBaking(float scale) : scale_(scale)
{
    thread_ = std::thread([this] { startup_mark("fonts start"); atlas_ = bake_font_atlas(scale_); startup_mark("fonts baked"); });
}

FontBaking::~FontBaking()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

FontAtlasPtr FontBaking::take(float scale)
{
    if (thread_.joinable()) {
        thread_.join();
    }
    if (scale != scale_) {
        return nullptr;
    }
    return std::move(atlas_);
}

std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder,
                                                              PictureDecoding& decoding, Renderer& renderer)
{
    auto pictures = decoding.take();
    startup_mark("pictures decoded");
    if (!pictures) {
        return std::unexpected(pictures.error());
    }
    // Each decoded copy goes (or becomes the texture) as its texture is made.
    Texture icon = renderer.make_texture(std::move((*pictures)[0]));
    Texture demoni = renderer.make_texture(std::move((*pictures)[1]));
    Texture image = renderer.make_texture(std::move((*pictures)[2]));
    return make_installer_app(std::move(icon), std::move(demoni), std::move(image),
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

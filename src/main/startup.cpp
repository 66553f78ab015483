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
    // The large picture takes as long as the two others together: it has a thread
    // of its own, so the two end at about the same time.
    threads_[0] = std::thread([this] {
        results_[0] = decode_picture(icon_jpg_bytes());
        results_[1] = decode_picture(demoni_png_bytes());
        startup_mark("icon and demoni decoded");
    });
    threads_[1] = std::thread([this] {
        results_[2] = decode_picture(image_png_bytes());
        startup_mark("image decoded");
    });
}

PictureDecoding::~PictureDecoding()
{
    join();
}

void PictureDecoding::join()
{
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

std::expected<std::array<Picture, 3>, std::string> PictureDecoding::take()
{
    join();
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
    thread_ = std::thread([this] {
        atlas_ = bake_font_atlas(scale_);
        startup_mark("fonts baked");
    });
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

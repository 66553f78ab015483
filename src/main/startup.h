#pragma once
// What start-up reads from the system and builds before the loop.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/installer_app.h"
#include "render/renderer.h"
#include "ui/fonts.h"
#include "render/soft_raster.h"

namespace kestrune {

// The three embedded pictures, decoded on threads of their own: the icon, which the
// first screen shows, from the moment this is made; the two others (more than
// three quarters of the decoding) once the first frame is out, so that it waits for
// one picture only and shares the processor with nothing it does not need.
class PictureDecoding {
public:
    enum Which : std::size_t { icon, demoni, image };

    PictureDecoding();
    PictureDecoding(const PictureDecoding&) = delete;
    PictureDecoding& operator=(const PictureDecoding&) = delete;
    ~PictureDecoding();

    // Starts decoding the two others, once.
    void decode_the_rest();
    // Not yet taken.
    [[nodiscard]] bool pending(Which which) const;
    // Decoded and not yet taken: take() would not wait.
    [[nodiscard]] bool ready(Which which) const;
    // Waits for the picture (starting the rest when it is one of them); or the
    // picture's name and the decoder's description.
    [[nodiscard]] std::expected<Picture, std::string> take(Which which);

private:
    void decoded(Which which, std::expected<Picture, std::string> result);

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::array<std::optional<std::expected<Picture, std::string>>, 3> results_;
    std::array<bool, 3> taken_{};
    std::thread first_;
    std::thread rest_;
};

// Our fonts for the scale the window is expected to open at, baked on a thread of
// their own from the moment this is made, while the window (and OpenGL's context)
// are made; with the CPU renderer's copy of the atlas too, since that renderer paints
// the first frames. No ImGui context may exist before take() returned: ImGui's
// allocations report to the current context.
class FontBaking {
public:
    struct Baked {
        FontAtlasPtr atlas;
        std::optional<SoftTexture> cpu_atlas;
    };

    explicit FontBaking(float scale);
    FontBaking(const FontBaking&) = delete;
    FontBaking& operator=(const FontBaking&) = delete;
    ~FontBaking();

    // Waits for the atlas; none when it was baked for another scale than `scale`, the
    // window's own (it opened on a display of another scale).
    [[nodiscard]] Baked take(float scale);

private:
    float scale_;
    Baked baked_;
    std::thread thread_;
};

// The record, once the window and its renderer exist: the first screen's picture as
// a texture of `renderer` (the others come with deliver_textures), the particles and
// the proposed folder (`folder` when the command line named one), with the
// system's precise clock for the animation; the failing picture's name and
// description otherwise.
[[nodiscard]] std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder,
                                                                           PictureDecoding& pictures,
                                                                           Renderer& renderer);

// Between frames: textures for the pictures decoded since the last frame, and a wait
// for the one the screen about to be drawn shows, so no screen is ever drawn without
// its picture. The failing picture's name and description when one does not decode.
[[nodiscard]] std::expected<void, std::string> deliver_textures(PictureDecoding& pictures, Renderer& renderer,
                                                                InstallerApp& app);

// The user's light or dark setting for apps; dark when the system records none.
[[nodiscard]] Theme system_theme();

} // namespace kestrune

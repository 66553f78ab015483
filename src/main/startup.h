#pragma once
// What start-up reads from the system and builds before the loop.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <thread>

#include "app/installer_app.h"
#include "main/renderer.h"
#include "ui/fonts.h"

namespace kestrune {

// The three embedded pictures, decoded on two threads of their own from the moment
// this is made, while the window, the fonts and the renderer are prepared.
class PictureDecoding {
public:
    PictureDecoding();
    PictureDecoding(const PictureDecoding&) = delete;
    PictureDecoding& operator=(const PictureDecoding&) = delete;
    ~PictureDecoding();

    // Waits for the pictures: icon, demoni, image; or the failing picture's name and
    // the decoder's description.
    [[nodiscard]] std::expected<std::array<Picture, 3>, std::string> take();

private:
    void join();

    std::array<std::thread, 2> threads_;
    std::array<std::expected<Picture, std::string>, 3> results_;
};

// Our fonts for the scale the window is expected to open at, baked on a thread of
// their own from the moment this is made, while the window (and OpenGL's driver) are
// made. No ImGui context may exist before take() returned: ImGui's allocations
// report to the current context.
class FontBaking {
public:
    explicit FontBaking(float scale);
    FontBaking(const FontBaking&) = delete;
    FontBaking& operator=(const FontBaking&) = delete;
    ~FontBaking();

    // Waits for the atlas; none when it was baked for another scale than `scale`, the
    // window's own (it opened on a display of another scale).
    [[nodiscard]] FontAtlasPtr take(float scale);

private:
    float scale_;
    FontAtlasPtr atlas_;
    std::thread thread_;
};

// The record, once the window and its renderer exist: the three pictures (textures
// of `renderer`), the particles and the proposed folder (`folder` when the command
// line named one); the failing picture's name and description otherwise.
[[nodiscard]] std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder,
                                                                           PictureDecoding& pictures,
                                                                           Renderer& renderer);


// The user's light or dark setting for apps; dark when the system records none.
[[nodiscard]] Theme system_theme();

// Characters of other scripts in a typed folder or a system message come from the
// system's own fonts, when they are first drawn.
void use_system_fonts();

} // namespace kestrune

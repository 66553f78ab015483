#pragma once
// The installer's one record: everything it knows, owned by the GUI loop.
#include <cstdint>
#include <string>
#include <vector>

#include "app/operations.h"
#include "app/screen.h"
#include "app/texture.h"
#include "ui/particles.h"

namespace kestrune {

inline constexpr float kStartFieldWidth = 1920.0f;
inline constexpr float kStartFieldHeight = 1080.0f;
inline constexpr int kStartParticles = 100;

[[nodiscard]] std::vector<std::string> default_file_extensions();

struct InstallerApp {
    Texture icon_texture;
    Texture demoni_texture;
    Texture image_texture;
    std::uint64_t next_particle_id = 0;
    std::string install_dir;
    std::vector<std::string> file_extensions = default_file_extensions();
    std::vector<Particle> particles;
    std::vector<MergeRing> merge_rings;
    Screen screen = Welcome{};
    float anim_time = 0.0f;
    bool install_pending = false;
    // Whether a frame with the Installing screen has been drawn since "INSTALAR": the
    // install waits for it, so the user sees "INSTALANDO…" rather than a frozen
    // Configure screen while the program is unpacked.
    bool installing_shown = false;

    // One frame: the install step, the animation step, then the full-window panel
    // with the background and the current screen. Runs inside ImGui's NewFrame/Render.
    void update(Operations& ops);
};

// Builds the record in start-up order: the three pictures, 100 particles over the
// fixed 1920 x 1080 field, then the proposed folder.
[[nodiscard]] InstallerApp make_installer_app(Texture icon, Texture demoni, Texture image, std::string proposed_dir);

} // namespace kestrune

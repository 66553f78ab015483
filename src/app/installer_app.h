#pragma once
// The installer's one record: everything it knows, owned by the GUI loop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/action.h"
#include "app/operations.h"
#include "app/particles.h"
#include "app/screen.h"
#include "app/texture.h"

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
    // Where the particles' chance comes from.
    FileTimeSource clock = &system_file_time;
    // Whether the discs move; test builds hold them still to compare screens.
    bool animated = true;

    // Whether "INSTALAR" was pressed and the install has not run yet.
    [[nodiscard]] bool install_pending() const noexcept;

    // Draws one frame of the current screen (the panel, the background, the layout)
    // and reports what the user asked for in it. The presentation provides it.
    using DrawFrame = std::function<Action(InstallerApp&)>;

    // One frame, inside ImGui's NewFrame/Render: the install step, then `draw`, then
    // what the user asked for. The screen drawn is the one current when the frame
    // starts; a request changes it for the next frame.
    void update(Operations& ops, const DrawFrame& draw);

    // The animation clock and the particle step over a field of this size (points).
    void step_animation(float width, float height);

    // Carries out a request through `ops` and sets the next screen. Only the
    // requests the current screen's buttons can make do anything.
    void apply(Action action, Operations& ops);

private:
    void run_pending_install(Operations& ops);
    void wait_for_program_to_close(Operations& ops);
};

// How long "CERRAR Y CONTINUAR" waits for the program to close, and how often it looks.
inline constexpr std::uint64_t kCloseWaitMs = 30'000;
inline constexpr std::uint64_t kCloseCheckMs = 250;

// Builds the record in start-up order: the three pictures, 100 particles over the
// fixed 1920 x 1080 field (their chance from `clock`), then the proposed folder.
[[nodiscard]] InstallerApp make_installer_app(Texture icon, Texture demoni, Texture image, std::string proposed_dir,
                                             FileTimeSource clock = &system_file_time);

} // namespace kestrune

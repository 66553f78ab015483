#pragma once
// The installer's one record: everything it knows, owned by the GUI loop.
#include <cstdint>
#include <functional>
#include <optional>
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

    // An install or uninstall running beside the frames (Operations::run_beside),
    // and where its outcome leads. While one runs, what the user does is not acted on.
    struct Running {
        Screen success;
        ProgramOpen if_open;
        std::uint64_t started_ms = 0;
    };
    std::optional<Running> running;

    // Whether "INSTALAR" was pressed and the install has not run yet.
    [[nodiscard]] bool install_pending() const noexcept;
    // Whether an install or uninstall is running (the window must not close then).
    [[nodiscard]] bool busy() const noexcept { return running.has_value(); }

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

    // Hands `work` to `ops` to run beside the frames; once it has ended its outcome
    // leads to `success`, to the screen asking to close the program (`if_open`), or
    // to the Error screen. Work that ends at once (the tests' fakes) ends here.
    void run_beside(Operations& ops, std::function<Outcome()> work, Screen success, ProgramOpen if_open);

private:
    void take_outcome(Operations& ops);
    void show_progress(Operations& ops);
    void run_pending_install(Operations& ops);
    void wait_for_program_to_close(Operations& ops);
};

// How long "CERRAR Y CONTINUAR" waits for the program to close, and how often it looks.
inline constexpr std::uint64_t kCloseWaitMs = 30'000;
inline constexpr std::uint64_t kCloseCheckMs = 250;
// How long an install runs before its screen shows how far it is: one of a program
// of a few MB is over before anything more than "INSTALANDO…" could be read.
inline constexpr std::uint64_t kProgressAfterMs = 1'000;

// Builds the record in start-up order: the three pictures, 100 particles over the
// fixed 1920 x 1080 field (their chance from `clock`), then the proposed folder.
[[nodiscard]] InstallerApp make_installer_app(Texture icon, Texture demoni, Texture image, std::string proposed_dir,
                                             FileTimeSource clock = &system_file_time);

} // namespace kestrune

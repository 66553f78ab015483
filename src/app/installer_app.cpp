#include "app/installer_app.h"

#include <iterator>
#include <optional>
#include <utility>

#include "base/product.h"

namespace kestrune {

namespace {

ProgramOpen waiting_uninstall(const std::optional<std::string>& recorded_dir)
{
    ProgramOpen open;
    open.uninstall = true;
    open.recorded_dir = recorded_dir;
    return open;
}

// The screen an operation leads to: `success`, the screen that asks to close the
// program when it was running, else the Error screen with the failure's text.
Screen screen_after(Outcome outcome, Screen success, ProgramOpen if_open = {})
{
    if (outcome) {
        return success;
    }
    if (outcome.error().step == Step::program_open) {
        if_open.folder = std::move(outcome.error().folder);
        return if_open;
    }
    if (outcome.error().step == Step::newer_installed) {
        return NewerInstalled{std::move(outcome.error().detail)};
    }
    return Error{std::move(outcome.error().message)};
}

// The transition table: for each screen, what each of its buttons' requests does
// and which screen follows. Nothing means the screen stays.
struct Transition {
    InstallerApp& app;
    Operations& ops;
    Action action;

    std::optional<Screen> operator()(const Welcome&) const
    {
        switch (action) {
        case Action::start:
            return Configure{};
        case Action::ask_uninstall: {
            std::optional<std::string> recorded = ops.read_recorded_install_dir();
            if (recorded) {
                app.install_dir = *recorded;
            }
            return ConfirmUninstall{std::move(recorded)};
        }
        default:
            return std::nullopt;
        }
    }

    std::optional<Screen> operator()(const Configure&) const
    {
        switch (action) {
        case Action::back:
            return Welcome{};
        case Action::pick_folder:
            if (auto chosen = ops.pick_folder()) {
                app.install_dir = std::move(*chosen);
            }
            return std::nullopt;
        case Action::install:
            return Installing{};
        default:
            return std::nullopt;
        }
    }

    std::optional<Screen> operator()(const Installing&) const { return std::nullopt; }

    std::optional<Screen> operator()(const Completed&) const
    {
        switch (action) {
        // Best-effort, as the user sees it: the screen stays whatever happened.
        case Action::create_shortcut:
            (void)ops.create_desktop_shortcut(app.install_dir);
            return std::nullopt;
        case Action::open_program:
            (void)ops.launch_installed_program(app.install_dir);
            return std::nullopt;
        case Action::exit:
            ops.exit_installer();
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    std::optional<Screen> operator()(const ConfirmUninstall& confirm) const
    {
        switch (action) {
        case Action::uninstall:
            return screen_after(ops.perform_uninstall(app.file_extensions, confirm.recorded_dir, app.install_dir),
                                Cleaned{}, waiting_uninstall(confirm.recorded_dir));
        case Action::back:
            return Welcome{};
        default:
            return std::nullopt;
        }
    }

    std::optional<Screen> operator()(const Cleaned&) const
    {
        if (action == Action::exit) {
            ops.exit_installer();
        }
        return std::nullopt;
    }

    std::optional<Screen> operator()(const Error&) const
    {
        if (action == Action::back) {
            return Welcome{};
        }
        return std::nullopt;
    }

    std::optional<Screen> operator()(const NewerInstalled&) const
    {
        switch (action) {
        case Action::install_anyway: {
            Installing install;
            install.over_newer = true;
            return install;
        }
        case Action::back:
            return Configure{};
        default:
            return std::nullopt;
        }
    }

    std::optional<Screen> operator()(const ProgramOpen& open) const
    {
        switch (action) {
        case Action::close_program: {
            ops.close_programs(open.folder);
            ProgramOpen closing = open;
            const std::uint64_t now = ops.now_ms();
            closing.closing = true;
            closing.deadline_ms = now + kCloseWaitMs;
            closing.next_check_ms = now + kCloseCheckMs;
            return closing;
        }
        // Back where the run was asked for: the folder (to choose another), or Welcome.
        case Action::back:
            if (open.uninstall) {
                return Welcome{};
            }
            return Configure{};
        default:
            return std::nullopt;
        }
    }
};

} // namespace

std::vector<std::string> default_file_extensions()
{
    return {std::begin(product::kFileExtensions), std::end(product::kFileExtensions)};
}

InstallerApp make_installer_app(Texture icon, Texture demoni, Texture image, std::string proposed_dir,
                                FileTimeSource clock)
{
    InstallerApp app;
    app.clock = clock;
    app.icon_texture = std::move(icon);
    app.demoni_texture = std::move(demoni);
    app.image_texture = std::move(image);
    app.next_particle_id = 0;
    app.particles.reserve(kStartParticles);
    for (int i = 0; i < kStartParticles; ++i) {
        app.particles.push_back(spawn_particle(kStartFieldWidth, kStartFieldHeight, true, app.next_particle_id, clock));
    }
    app.install_dir = std::move(proposed_dir);
    return app;
}

bool InstallerApp::install_pending() const noexcept
{
    const auto* installing = std::get_if<Installing>(&screen);
    return installing != nullptr && installing->pending;
}

void InstallerApp::run_pending_install(Operations& ops)
{
    auto* installing = std::get_if<Installing>(&screen);
    if (installing == nullptr || !installing->pending || !installing->shown) {
        return;
    }
    installing->pending = false;
    ProgramOpen if_open;
    if_open.over_newer = installing->over_newer;
    screen = screen_after(ops.perform_install(file_extensions, install_dir, installing->over_newer), Completed{}, if_open);
}

// While the program is asked to close, the frames go on (the animation too) and the
// screen looks every quarter second; once it is gone the run goes on by itself,
// and at the deadline the screen says it is still open.
void InstallerApp::wait_for_program_to_close(Operations& ops)
{
    auto* open = std::get_if<ProgramOpen>(&screen);
    if (open == nullptr || !open->closing) {
        return;
    }
    const std::uint64_t now = ops.now_ms();
    if (now < open->next_check_ms) {
        return;
    }
    open->next_check_ms = now + kCloseCheckMs;
    if (ops.programs_running(open->folder) == 0) {
        if (!open->uninstall) {
            Installing install;
            install.over_newer = open->over_newer;
            screen = install;
            return;
        }
        const std::optional<std::string> recorded = open->recorded_dir;
        screen = screen_after(ops.perform_uninstall(file_extensions, recorded, install_dir), Cleaned{},
                              waiting_uninstall(recorded));
        return;
    }
    if (now >= open->deadline_ms) {
        open->closing = false;
        open->still_open = true;
    }
}

void InstallerApp::update(Operations& ops, const DrawFrame& draw)
{
    // The install runs before anything of this frame is built, once the frame before
    // has shown "INSTALANDO…", and this frame then lays out the screen it ended on.
    run_pending_install(ops);
    wait_for_program_to_close(ops);
    const Action action = draw(*this);
    if (auto* installing = std::get_if<Installing>(&screen)) {
        installing->shown = true;
    }
    apply(action, ops);
}

void InstallerApp::step_animation(float width, float height)
{
    if (!animated) {
        return;
    }
    step_particles(width, height, anim_time, next_particle_id, particles, merge_rings, clock);
}

void InstallerApp::apply(Action action, Operations& ops)
{
    if (action == Action::none) {
        return;
    }
    if (std::optional<Screen> next = std::visit(Transition{*this, ops, action}, screen)) {
        screen = std::move(*next);
    }
}

} // namespace kestrune

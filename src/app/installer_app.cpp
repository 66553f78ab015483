#include "app/installer_app.h"

#include <algorithm>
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

// The uninstall as work to run beside the frames: what it needs, copied.
std::function<Outcome()> uninstall_work(const InstallerApp& app, Operations& ops, std::optional<std::string> recorded)
{
    return [&ops, extensions = app.file_extensions, recorded = std::move(recorded), folder = app.install_dir] {
        return ops.perform_uninstall(extensions, recorded, folder);
    };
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
        case Action::uninstall: {
            // Copied first: the screen holding `confirm` may be replaced by the outcome.
            std::optional<std::string> recorded = confirm.recorded_dir;
            app.run_beside(ops, uninstall_work(app, ops, recorded), Cleaned{}, waiting_uninstall(recorded));
            return std::nullopt;
        }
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
    run_beside(
        ops,
        [&ops, extensions = file_extensions, folder = install_dir, over_newer = installing->over_newer] {
            return ops.perform_install(extensions, folder, over_newer);
        },
        Completed{}, if_open);
}

void InstallerApp::run_beside(Operations& ops, std::function<Outcome()> work, Screen success, ProgramOpen if_open)
{
    running = Running{std::move(success), std::move(if_open), ops.now_ms()};
    ops.run_beside(std::move(work));
    take_outcome(ops);
}

void InstallerApp::take_outcome(Operations& ops)
{
    if (!running) {
        return;
    }
    std::optional<Outcome> outcome = ops.take_finished();
    if (!outcome) {
        return;
    }
    Running ended = std::move(*running);
    running.reset();
    screen = screen_after(std::move(*outcome), std::move(ended.success), std::move(ended.if_open));
}

// A long install shows how far it is; a short one never shows a bar at all.
void InstallerApp::show_progress(Operations& ops)
{
    auto* installing = std::get_if<Installing>(&screen);
    if (installing == nullptr || !running || ops.now_ms() - running->started_ms < kProgressAfterMs) {
        return;
    }
    if (const std::optional<float> done = ops.progress()) {
        installing->progress = std::clamp(*done, 0.0f, 1.0f);
    }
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
        std::optional<std::string> recorded = open->recorded_dir;
        open->closing = false;
        ProgramOpen if_open = waiting_uninstall(recorded);
        run_beside(ops, uninstall_work(*this, ops, std::move(recorded)), Cleaned{}, std::move(if_open));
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
    take_outcome(ops);
    if (!running) {
        run_pending_install(ops);
        wait_for_program_to_close(ops);
    }
    show_progress(ops);
    const Action action = draw(*this);
    if (auto* installing = std::get_if<Installing>(&screen)) {
        installing->shown = true;
    }
    // The screen an operation runs from must not change under it: what the user does
    // meanwhile is drawn, never acted on.
    if (!running) {
        apply(action, ops);
    }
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

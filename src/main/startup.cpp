/*
 * Decodes the pictures and bakes the fonts on worker threads, so that start-up can go on
 * meanwhile, then turns the results into textures on the caller's thread. Decoders leave each
 * result in a slot under a mutex and wake whoever waits in `take`; the fonts are handed over by
 * joining their thread. `create_installer_app` needs the icon and waits for it, while
 * `deliver_textures` can be called repeatedly to fill in the other two pictures.
 */
#include "main/startup.h"
#include "main/startup_trace.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/embedded.h"
#include "base/try.h"
#include "ops/location.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system.h"
#include "ui/background.h"

KESTRUNE_DECLARE_EMBEDDED(icon_jpg)
KESTRUNE_DECLARE_EMBEDDED(demoni_png)
KESTRUNE_DECLARE_EMBEDDED(image_png)

namespace kestrune {

PictureDecoding::PictureDecoding()
{
    // Started in the body, once the mutex and the result slots the thread uses exist.
    first_ = std::thread([this] {
        decoded(icon, decode_picture(icon_jpg_bytes()));
        startup_mark("icon decoded");
    });
}

PictureDecoding::~PictureDecoding()
{
    // The threads write into this object, and destroying a joinable std::thread ends the process,
    // so both are waited for.
    for (std::thread* thread : {&first_, &rest_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

void PictureDecoding::decode_the_rest()
{
    // `rest_` stays joinable until the destructor, so later calls start nothing.
    if (rest_.joinable()) {
        return;
    }
    // The Configure screen's picture first: it is the next one a user can reach.
    rest_ = std::thread([this] {
        decoded(demoni, decode_picture(demoni_png_bytes()));
        decoded(image, decode_picture(image_png_bytes()));
    });
}

void PictureDecoding::decoded(Which which, std::expected<Picture, std::string> result)
{
    {
        const std::lock_guard lock(mutex_);
        results_[which] = std::move(result);
    }
    done_.notify_all();
}

bool PictureDecoding::pending(Which which) const
{
    const std::lock_guard lock(mutex_);
    return !taken_[which];
}

bool PictureDecoding::ready(Which which) const
{
    const std::lock_guard lock(mutex_);
    // A failed decode counts as ready too: its error comes out of `take`.
    return !taken_[which] && results_[which].has_value();
}

std::expected<Picture, std::string> PictureDecoding::take(Which which)
{
    // Without this, the wait below would never end for a picture whose decoding nobody had
    // started.
    if (which != icon) {
        decode_the_rest();
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_[which].has_value(); });
    constexpr const char* names[3] = {"icon", "demoni", "image"};
    // The slot still holds a value after its contents are moved out, so a second call gets past
    // the wait and is refused here.
    if (taken_[which]) {
        return std::unexpected(std::string(names[which]) + ": taken already");
    }
    // Marked before the result is looked at, so a failure is reported once and `pending` is false
    // afterwards.
    taken_[which] = true;
    auto result = std::move(*results_[which]);
    if (!result) {
        return std::unexpected(std::string(names[which]) + ": " + result.error());
    }
    return std::move(*result);
}

FontBaking::FontBaking(float scale) : scale_(scale)
{
    thread_ = std::thread([this] {
        baked_.atlas = bake_font_atlas(scale_);
        baked_.cpu_atlas = soft_font_atlas(*baked_.atlas);
        startup_mark("fonts baked");
    });
}

FontBaking::~FontBaking()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

FontBaking::Baked FontBaking::take(float scale)
{
    if (thread_.joinable()) {
        thread_.join();
    }
    // An atlas baked for 1.0 is no use to a window at 1.5: the caller gets an empty Baked.
    if (scale != scale_) {
        return {};
    }
    return std::move(baked_);
}

std::expected<InstallerApp, std::string> create_installer_app(const std::optional<std::string>& folder,
                                                              PictureDecoding& pictures, Renderer& renderer)
{
    auto icon = KESTRUNE_TRY(pictures.take(PictureDecoding::icon));
    // The decoded copy goes (or becomes the texture) as its texture is made.
    FileTimeSource clock = []() noexcept { return platform::precise_file_time(); };
    bool still = false;
#ifdef KESTRUNE_FAULT_INJECTION
    // Test builds only: every screen still, whatever the speed of the machine, so that
    // one build's screens can be held pixel for pixel against another's (the 32-bit
    // one under emulation against its x64 twin): the discs where a scripted clock
    // places them at start, never moved.
    still = platform::environment_variable("KESTRUNE_TEST_STILL").has_value();
    if (still) {
        clock = []() noexcept {
            // Each reading advances 166,667 units of 100 ns, about 16.7 ms, however long the frame
            // really took.
            static std::uint64_t ticks = 133'000'000'000'000'000ULL;
            return ticks += 166'667;
        };
    }
#endif
    InstallerApp app = make_installer_app(renderer.make_texture(std::move(icon)), Texture(), Texture(),
                                          folder ? *folder : propose_install_dir(), clock);
    app.animated = !still;
    return app;
}

std::expected<void, std::string> deliver_textures(PictureDecoding& pictures, Renderer& renderer, InstallerApp& app)
{
    const std::pair<PictureDecoding::Which, Texture InstallerApp::*> later[] = {
        {PictureDecoding::demoni, &InstallerApp::demoni_texture},
        {PictureDecoding::image, &InstallerApp::image_texture},
    };
    for (const auto& [which, member] : later) {
        Texture& texture = app.*member;
        if (!pictures.pending(which)) {
            continue;
        }
        // Left for a later call instead of blocking; a picture needed now is waited for.
        if (!texture_needed(app, texture) && !pictures.ready(which)) {
            continue;
        }
        auto picture = KESTRUNE_TRY(pictures.take(which));
        texture = renderer.make_texture(std::move(picture));
    }
    return {};
}

Theme system_theme()
{
    // A setting that cannot be read gives the dark theme.
    return platform::apps_use_light_theme().value_or(false) ? Theme::light : Theme::dark;
}

} // namespace kestrune

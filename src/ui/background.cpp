/*
 * Paints what lies behind a screen's layout and tells which pictures that painting can need. Both
 * answers come from backdrop_of, which maps the current screen to a picture and an optional dark
 * layer, so they cannot disagree. Painting only appends to the window's draw list, where order
 * decides what covers what. Circles go there directly or, when the renderer set a callback, are
 * gathered in the GuiState and stand behind one command.
 */
#include "ui/background.h"

#include <cmath>
#include <optional>
#include <variant>

#include "ui/access.h"
#include "ui/gui_state.h"
#include "ui/scale.h"

namespace kestrune {

namespace {

ImU32 to_imgui(Rgba c) noexcept
{
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// Which of the record's pictures a screen shows, and the layer that darkens it.
struct Backdrop {
    // A pointer to member, so a backdrop can be looked up without an app and applied to one later.
    Texture InstallerApp::*picture;
    std::optional<Rgba> dark_layer;
};

// Each screen type has its own overload, so a new alternative in Screen does not compile until it
// gets a backdrop here. An alpha of 215 out of 255 covers about 84 % of what is beneath, 180 about
// 71 %.
Backdrop backdrop_of(const Screen& screen) noexcept
{
    struct Pick {
        Backdrop operator()(const Welcome&) const { return {&InstallerApp::icon_texture, std::nullopt}; }
        Backdrop operator()(const Configure&) const { return {&InstallerApp::demoni_texture, Rgba{0, 0, 0, 215}}; }
        Backdrop operator()(const Installing&) const { return {&InstallerApp::demoni_texture, Rgba{0, 0, 0, 215}}; }
        Backdrop operator()(const Completed&) const { return {&InstallerApp::image_texture, Rgba{0, 0, 0, 180}}; }
        Backdrop operator()(const ConfirmUninstall&) const { return {&InstallerApp::icon_texture, std::nullopt}; }
        Backdrop operator()(const Cleaned&) const { return {&InstallerApp::icon_texture, std::nullopt}; }
        Backdrop operator()(const Error&) const { return {&InstallerApp::icon_texture, Rgba{0, 0, 0, 200}}; }
        Backdrop operator()(const ProgramOpen&) const { return {&InstallerApp::icon_texture, Rgba{0, 0, 0, 200}}; }
        Backdrop operator()(const NewerInstalled&) const { return {&InstallerApp::icon_texture, Rgba{0, 0, 0, 200}}; }
    };
    return std::visit(Pick{}, screen);
}

} // namespace

bool texture_needed(const InstallerApp& app, const Texture& texture) noexcept
{
    // Compares addresses, so the argument must be the app's own member; a copy never matches.
    // While installing, demoni_texture and image_texture are both needed and icon_texture is not.
    return &(app.*backdrop_of(app.screen).picture) == &texture ||
           (std::holds_alternative<Installing>(app.screen) && &(app.*backdrop_of(Completed{}).picture) == &texture);
}

void paint_background(const InstallerApp& app, ScreenRect rect)
{
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    GuiState* state = current_gui_state();
    // Callbacks run at render time in list order, so this one has to be queued ahead of the
    // drawing it affects. It also comes before the high-contrast return, since the screen's layout
    // is still drawn on top.
    if (state != nullptr && state->premultiplied_blend.callback) {
        draw_list->AddCallback(state->premultiplied_blend.callback, state->premultiplied_blend.data);
    }
    const Backdrop backdrop = backdrop_of(app.screen);
    const Texture& picture = app.*backdrop.picture;
    if (access_settings().high_contrast) {
        // Text and buttons over an opaque black: every colour the screens use keeps a
        // contrast of at least 4.5 to 1 against it, which no picture can promise.
        draw_list->AddRectFilled(rect.min, rect.max, IM_COL32(0, 0, 0, 255));
        return;
    }

    if (picture) {
        draw_list->AddImage(picture.get(), rect.min, rect.max, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                            IM_COL32(255, 255, 255, 255));
    }

    // A renderer that paints circles itself takes them as shapes, all in one command.
    DiscShapes* shapes = state != nullptr && state->discs.callback != nullptr ? &state->discs : nullptr;
    if (shapes != nullptr) {
        shapes->shapes.clear();
    }
    // A stroke of 0 means a filled disc in both branches. The 0 passed to AddCircle lets ImGui
    // choose the segment count from the radius.
    const auto circle = [&](ImVec2 centre, float radius, ImU32 colour, float stroke) {
        if (shapes != nullptr) {
            shapes->shapes.push_back(DiscShape{centre.x, centre.y, radius, stroke, colour});
        } else if (stroke > 0.0f) {
            draw_list->AddCircle(centre, radius, colour, 0, stroke);
        } else {
            draw_list->AddCircleFilled(centre, radius, colour);
        }
    };
    // The animation runs in points; only its painting is scaled to pixels.
    const float scale = ui_scale();
    for (const Particle& p : app.particles) {
        // The radius swings by up to 0.8 points either way: a radius of 10 peaks at 10.8 points,
        // which is 16.2 pixels at a scale of 1.5.
        const float wobble = static_cast<float>(std::sin(static_cast<double>(p.phase + 4.0f * app.anim_time))) * 0.8f;
        const float r = p.radius + wobble;
        const ImVec2 centre(rect.min.x + p.pos.x * scale, rect.min.y + p.pos.y * scale);
        // Rings are drawn before their particle's disc, so the disc covers them where they
        // overlap. They share its centre and wobble, and a ring whose particle is gone is not
        // drawn.
        for (const MergeRing& ring : app.merge_rings) {
            if (ring.particle_id == p.id) {
                circle(centre, (ring.radius + wobble) * scale, to_imgui(ring_color(ring.alpha)), 1.5f * scale);
            }
        }
        circle(centre, r * scale, to_imgui(scale_color(p.color, 0.4f)), 0.0f);
        circle(centre, r * scale, to_imgui(scale_color(p.color, 0.9f)), 1.0f * scale);
        // A highlight up and to the left: for r of 10 at scale 1, a disc of radius 3 whose centre
        // is shifted by 3 on each axis.
        circle(ImVec2(centre.x - 0.3f * r * scale, centre.y - 0.3f * r * scale), 0.3f * r * scale,
               IM_COL32(189, 189, 189, 130), 0.0f);
    }
    // Queued here, the discs land above the picture and below the dark layer.
    if (shapes != nullptr && !shapes->shapes.empty()) {
        draw_list->AddCallback(shapes->callback, shapes);
    }

    // Comes last so that it dims the picture and the particles alike.
    if (backdrop.dark_layer) {
        draw_list->AddRectFilled(rect.min, rect.max, to_imgui(*backdrop.dark_layer));
    }
}

} // namespace kestrune

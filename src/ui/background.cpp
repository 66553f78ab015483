#include "ui/background.h"

#include <cmath>
#include <optional>
#include <variant>

#include "ui/access.h"
#include "ui/scale.h"

namespace kestrune {

namespace {

ImU32 to_imgui(Rgba c) noexcept
{
    return IM_COL32(c.r, c.g, c.b, c.a);
}

struct Backdrop {
    const Texture* texture;
    std::optional<Rgba> dark_layer;
};

Backdrop backdrop_for(const InstallerApp& app) noexcept
{
    struct Pick {
        const InstallerApp& app;
        Backdrop operator()(const Welcome&) const { return {&app.icon_texture, std::nullopt}; }
        Backdrop operator()(const Configure&) const { return {&app.demoni_texture, Rgba{0, 0, 0, 215}}; }
        Backdrop operator()(const Installing&) const { return {&app.demoni_texture, Rgba{0, 0, 0, 215}}; }
        Backdrop operator()(const Completed&) const { return {&app.image_texture, Rgba{0, 0, 0, 180}}; }
        Backdrop operator()(const ConfirmUninstall&) const { return {&app.icon_texture, std::nullopt}; }
        Backdrop operator()(const Cleaned&) const { return {&app.icon_texture, std::nullopt}; }
        Backdrop operator()(const Error&) const { return {&app.icon_texture, Rgba{0, 0, 0, 200}}; }
    };
    return std::visit(Pick{app}, app.screen);
}

ImDrawCallback g_premultiplied_blend = nullptr;

} // namespace

const Texture& backdrop_texture(const InstallerApp& app) noexcept
{
    return *backdrop_for(app).texture;
}

void set_premultiplied_blend(ImDrawCallback callback) noexcept
{
    g_premultiplied_blend = callback;
}

void paint_background(const InstallerApp& app, ScreenRect rect)
{
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    if (g_premultiplied_blend != nullptr) {
        draw_list->AddCallback(g_premultiplied_blend, nullptr);
    }
    const Backdrop backdrop = backdrop_for(app);
    if (high_contrast()) {
        // Text and buttons over an opaque black: every colour the screens use keeps a
        // contrast of at least 4.5 to 1 against it, which no picture can promise.
        draw_list->AddRectFilled(rect.min, rect.max, IM_COL32(0, 0, 0, 255));
        return;
    }

    if (*backdrop.texture) {
        draw_list->AddImage(backdrop.texture->get(), rect.min, rect.max, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                            IM_COL32(255, 255, 255, 255));
    }

    // The animation runs in points; only its painting is scaled to pixels.
    const float scale = ui_scale();
    for (const Particle& p : app.particles) {
        const float wobble = static_cast<float>(std::sin(static_cast<double>(p.phase + 4.0f * app.anim_time))) * 0.8f;
        const float r = p.radius + wobble;
        const ImVec2 centre(rect.min.x + p.pos.x * scale, rect.min.y + p.pos.y * scale);
        for (const MergeRing& ring : app.merge_rings) {
            if (ring.particle_id == p.id) {
                draw_list->AddCircle(centre, (ring.radius + wobble) * scale, to_imgui(ring_color(ring.alpha)), 0,
                                     1.5f * scale);
            }
        }
        draw_list->AddCircleFilled(centre, r * scale, to_imgui(scale_color(p.color, 0.4f)));
        draw_list->AddCircle(centre, r * scale, to_imgui(scale_color(p.color, 0.9f)), 0, 1.0f * scale);
        draw_list->AddCircleFilled(ImVec2(centre.x - 0.3f * r * scale, centre.y - 0.3f * r * scale), 0.3f * r * scale,
                                   IM_COL32(189, 189, 189, 130));
    }

    if (backdrop.dark_layer) {
        draw_list->AddRectFilled(rect.min, rect.max, to_imgui(*backdrop.dark_layer));
    }
}

} // namespace kestrune

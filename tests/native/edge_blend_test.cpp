// The edges of what the installer paints, as pixels: the frame's draw lists are
// blended here the way the renderer blends them (premultiplied: source + destination
// x (1 - source alpha)) by a small rasteriser of coloured triangles, and the pixels
// across an edge must lie between the colours on its two sides: no bright rim.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "fake_operations.h"
#include "headless_gui.h"
#include "ui/background.h"
#include "ui/frame.h"
#include "ui/scale.h"
#include "ui/widgets.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

using Pixel = std::array<float, 3>;

// A canvas of premultiplied colours over an opaque dark background; only untextured
// shapes are drawn (their UVs sit on the atlas's white pixel), which is all the
// probes look at.
class Canvas {
public:
    Canvas(int width, int height, Pixel background) : width_(width), height_(height), pixels_(width * height, background) {}

    void draw(const ImDrawData* data)
    {
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback != nullptr) {
                    continue;
                }
                for (unsigned i = 0; i < cmd.ElemCount; i += 3) {
                    const ImDrawVert* v[3];
                    for (int k = 0; k < 3; ++k) {
                        v[k] = &list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
                    }
                    triangle(v, cmd.ClipRect);
                }
            }
        }
    }

    [[nodiscard]] Pixel at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

private:
    static float edge(ImVec2 a, ImVec2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }
    // Top-left rule, so pixels on an edge shared by two triangles are blended once.
    static bool owns(ImVec2 a, ImVec2 b, float w, bool clockwise)
    {
        if (w != 0.0f) {
            return clockwise ? w < 0.0f : w > 0.0f;
        }
        const float dy = b.y - a.y;
        const float dx = b.x - a.x;
        const bool top_left = clockwise ? (dy < 0.0f || (dy == 0.0f && dx > 0.0f)) : (dy > 0.0f || (dy == 0.0f && dx < 0.0f));
        return top_left;
    }

    void triangle(const ImDrawVert* const v[3], ImVec4 clip)
    {
        const ImVec2 a = v[0]->pos, b = v[1]->pos, c = v[2]->pos;
        const float area = edge(a, b, c.x, c.y);
        if (area == 0.0f) {
            return;
        }
        const bool clockwise = area < 0.0f;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::max(std::min({a.x, b.x, c.x}), clip.x))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::max(std::min({a.y, b.y, c.y}), clip.y))));
        const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::min(std::max({a.x, b.x, c.x}), clip.z))));
        const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::min(std::max({a.y, b.y, c.y}), clip.w))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                if (px < clip.x || px >= clip.z || py < clip.y || py >= clip.w) {
                    continue;
                }
                const float w0 = edge(b, c, px, py), w1 = edge(c, a, px, py), w2 = edge(a, b, px, py);
                if (!owns(b, c, w0, clockwise) || !owns(c, a, w1, clockwise) || !owns(a, b, w2, clockwise)) {
                    continue;
                }
                const float l0 = w0 / area, l1 = w1 / area, l2 = w2 / area;
                const auto channel = [&](int shift) {
                    const auto value = [shift](const ImDrawVert* vert) {
                        return static_cast<float>((vert->col >> shift) & 0xFF) / 255.0f;
                    };
                    return l0 * value(v[0]) + l1 * value(v[1]) + l2 * value(v[2]);
                };
                const float alpha = channel(IM_COL32_A_SHIFT);
                Pixel& p = pixels_[static_cast<std::size_t>(y * width_ + x)];
                p[0] = std::min(1.0f, channel(IM_COL32_R_SHIFT) + p[0] * (1.0f - alpha));
                p[1] = std::min(1.0f, channel(IM_COL32_G_SHIFT) + p[1] * (1.0f - alpha));
                p[2] = std::min(1.0f, channel(IM_COL32_B_SHIFT) + p[2] * (1.0f - alpha));
            }
        }
    }

    int width_;
    int height_;
    std::vector<Pixel> pixels_;
};

// Every pixel from `from` to `to` (exclusive) along a row lies, channel by channel,
// between the pixels at the two ends (within one level of rounding), or between
// the outside and `inside` when one is given (a border drawn over the fill).
void expect_no_rim(const Canvas& canvas, int y, int from, int to, const char* what,
                   std::optional<Pixel> border = std::nullopt)
{
    const Pixel outside = canvas.at(from, y);
    const Pixel inside = border ? *border : canvas.at(to, y);
    for (int x = from + 1; x < to; ++x) {
        const Pixel p = canvas.at(x, y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(p[c], std::max(outside[c], inside[c]) + 1.0f / 255.0f)
                << what << ": pixel " << x << " channel " << c << " is " << p[c] * 255.0f << ", the sides "
                << outside[c] * 255.0f << " and " << inside[c] * 255.0f;
            EXPECT_GE(p[c], std::min(outside[c], inside[c]) - 1.0f / 255.0f) << what << ": pixel " << x;
        }
    }
}

// One frame with one disc and the Error screen's VOLVER, over nothing but the clear.
ImDrawData* paint_probe_frame(InstallerApp& app, ImVec2 size, AccessRecorder& access)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("##probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    paint_background(app, ScreenRect{ImVec2(0.0f, 0.0f), size});
    ImGui::SetCursorScreenPos(ImVec2(px(400.0f), px(100.0f)));
    (void)rounded_button(access, "VOLVER", 22.0f, true);
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData();
}

TEST(EdgeBlend, DiscHighlightsAndButtonBordersHaveNoBrightRim)
{
    for (const float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const ImVec2 size(900.0f * scale, 300.0f * scale);
        HeadlessGui gui(size, scale);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = Welcome{}; // no dark layer; no picture without a texture
        app.merge_rings.clear();
        Particle disc;
        disc.pos = {150.0f, 150.0f};
        disc.radius = 60.0f;
        disc.color = {230, 40, 90, 255};
        disc.phase = -1.5707964f; // sin(phase + 4 t) = -1 at t = 0: the drawn radius is radius - 0.8
        app.particles = {disc};
        app.anim_time = 0.0f;
        ImDrawData* data = paint_probe_frame(app, size, gui.access());
        premultiply_fringes(data);
        Canvas canvas(static_cast<int>(size.x), static_cast<int>(size.y), Pixel{10.0f / 255, 13.0f / 255, 17.0f / 255});
        canvas.draw(data);

        // The highlight: centre (x - 0.3 r, y - 0.3 r), radius 0.3 r; across its left edge.
        const float r = disc.radius - 0.8f;
        const float hx = (disc.pos.x - 0.3f * r) * scale;
        const int hy = static_cast<int>((disc.pos.y - 0.3f * r) * scale);
        const float hr = 0.3f * r * scale;
        expect_no_rim(canvas, hy, static_cast<int>(hx - hr) - 4, static_cast<int>(hx - hr) + 4, "disc highlight");

        // VOLVER's left edge at mid-height: from the background up to its 1.5-point
        // border (120, 120, 120), nothing brighter than the border.
        const int bx = static_cast<int>(400.0f * scale);
        const int by = static_cast<int>((100.0f + 24.0f) * scale);
        const Pixel border{120.0f / 255, 120.0f / 255, 120.0f / 255};
        expect_no_rim(canvas, by, bx - 4, bx + 3, "across VOLVER's border", border);
    }
}

} // namespace
} // namespace kestrune

// The CPU renderer keeps the picture under the moving discs from one frame to the
// next, and repaints only the tiles where something moved: every frame it paints so
// must be, pixel for pixel, the frame painted whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_operations.h"
#include "headless_gui.h"
#include "painted_scene.h"
#include "render/soft_raster.h"
#include "ui/fonts.h"
#include "ui/frame.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;
using testing::gradient;
using testing::scripted_clock;

// The discs as ImGui's triangles (as OpenGL takes them) or as shapes (as the CPU
// renderer asks for them).
class FrameCache : public ::testing::TestWithParam<bool> {};

TEST_P(FrameCache, EveryFrameIsTheFramePaintedWhole)
{
    constexpr std::uint32_t kClear = soft_pixel(12, 12, 12, 180);
    FakeOperations ops;
    HeadlessGui gui(ImVec2(640.0f, 360.0f));
    if (GetParam()) {
        gui.state().discs.callback = &soft_disc_shapes;
    }
    SoftTexture atlas = soft_font_atlas(*ImGui::GetIO().Fonts);
    ImGui::GetIO().Fonts->SetTexID(&atlas);
    SoftTexture icon = gradient(64, 48, 0);
    SoftTexture demoni = gradient(48, 64, 90);
    SoftTexture image = gradient(32, 32, 170);
    InstallerApp app = make_installer_app(Texture(&icon, nullptr), Texture(&demoni, nullptr), Texture(&image, nullptr),
                                          "C:\\Apps\\K", &scripted_clock);
    SoftFrameCache cache;
    struct Step {
        const char* what;
        Screen screen;
        ImVec2 display;
        bool picture_changed;
        // Another hand writes into the canvas before this frame, and says so.
        int scribbled_frame = -1;
        // Where the frame's draw data begins: the lists are then placed on the canvas.
        ImVec2 origin{0.0f, 0.0f};
    };
    // Welcome has no dark layer; Configure and Completed darken their pictures; the
    // window's size changes; a new picture takes the old one's place, at its address.
    const Step steps[] = {{"Welcome", Welcome{}, {640, 360}, false},
                          {"Configure", Configure{}, {640, 360}, false},
                          {"Configure, the canvas written by another", Configure{}, {640, 360}, false, 3},
                          {"Configure, resized", Configure{}, {500, 300}, false},
                          {"Completed", Completed{}, {500, 300}, false},
                          {"Completed, its picture redrawn", Completed{}, {500, 300}, true},
                          {"Completed, drawn from another origin", Completed{}, {500, 300}, false, -1, {7.5f, -4.25f}}};
    // One canvas for every step, as the renderer keeps its own while the window's size
    // stays: the cache is told only when another hand wrote into it.
    std::vector<std::uint32_t> kept(640 * 360);
    int partial_frames = 0;
    double largest_share = 0.0;
    for (const Step& step : steps) {
        app.screen = step.screen;
        ImGui::GetIO().DisplaySize = step.display;
        if (step.picture_changed) {
            // A new texture where the last one was, unannounced (the renderer makes
            // new pictures without telling the cache).
            image = gradient(32, 32, 40);
        }
        const int width = static_cast<int>(step.display.x);
        const int height = static_cast<int>(step.display.y);
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int frame = 0; frame < 8; ++frame) {
            gui.frame(app, ops);
            ImDrawData* data = ImGui::GetDrawData();
            premultiply_fringes(data);
            data->DisplayPos = step.origin;
            if (frame == step.scribbled_frame) {
                std::fill(kept.begin(), kept.end(), soft_pixel(200, 0, 0, 255));
                cache.forget();
            }
            const std::vector<std::uint32_t> before(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(whole.size()));
            cache.render(*data, SoftCanvas{kept.data(), width, height, width}, kClear);
            // Only the areas it names are shown again: a pixel that changed outside
            // them would stay wrong on the screen.
            if (const std::vector<SoftRect>* areas = cache.changed_areas(); areas != nullptr) {
                ++partial_frames;
                std::vector<unsigned char> named(whole.size(), 0);
                for (const SoftRect& r : *areas) {
                    ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x0 < r.x1 && r.y0 < r.y1 && r.x1 <= width && r.y1 <= height)
                        << step.what << ", frame " << frame << ": " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
                    for (int y = r.y0; y < r.y1; ++y) {
                        std::fill_n(named.begin() + y * width + r.x0, r.x1 - r.x0, 1);
                    }
                }
                std::size_t unnamed = 0;
                std::size_t area = 0;
                for (std::size_t i = 0; i < whole.size(); ++i) {
                    unnamed += named[i] == 0 && kept[i] != before[i] ? 1 : 0;
                    area += named[i];
                }
                ASSERT_EQ(unnamed, 0u) << step.what << ", frame " << frame << ": changed outside the areas named";
                largest_share = std::max(largest_share, static_cast<double>(area) / static_cast<double>(whole.size()));
            }
            const SoftCanvas canvas{whole.data(), width, height, width};
            soft_clear(canvas, kClear);
            soft_render(*data, canvas);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                differ += kept[i] != whole[i] ? 1 : 0;
            }
            ASSERT_EQ(differ, 0u) << step.what << ", frame " << frame;
        }
    }
    // The still frames between the steps' first ones said where the discs moved,
    // and that was a part of the canvas, not all of it.
    EXPECT_GE(partial_frames, 30);
    EXPECT_LT(largest_share, 0.5);
    ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
}

INSTANTIATE_TEST_SUITE_P(Discs, FrameCache, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& discs) {
                             return discs.param ? "AsShapes" : "AsTriangles";
                         });

} // namespace
} // namespace kestrune

// The CPU renderer's time for one frame of the Welcome screen as it animates (about
// 100 moving discs over the stretched picture, the panel), one core: the frames as
// the renderer paints them, keeping the picture from one frame to the next
// (SoftFrameCache), and the same frames painted whole. Prints the median of the
// first in ms on stdout; on stderr both, and the time of plainly filling the same
// pixels once (the floor any renderer pays) for scale. At 1920 x 1080 and 100 %, or
// with "--4k" at 3840 x 2160 and 200 %. With "--ppm FILE" it also writes the last
// frame, to look at.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/installer_app.h"
#include "imgui.h"
#include "no_operations.h"
#include "thread_clock.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/gui_state.h"
#include "render/soft_raster.h"

namespace {

using kestrune::bench::median;
using kestrune::bench::thread_ms;

kestrune::SoftTexture picture(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = kestrune::decode_picture(bytes);
    if (!picture) {
        std::fprintf(stderr, "%s: %s\n", path, picture.error().c_str());
        std::exit(1);
    }
    return kestrune::soft_texture_from(*picture);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kestrune;
    const char* ppm = nullptr;
    bool four_k = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ppm") == 0 && i + 1 < argc) {
            ppm = argv[++i];
        } else if (std::strcmp(argv[i], "--4k") == 0) {
            four_k = true;
        }
    }
    // A scripted clock: every run places the particles alike.
    const FileTimeSource clock = []() noexcept -> std::uint64_t {
        static std::uint64_t t = 133'000'000'000'000'000ULL;
        return t += 166'667;
    };
    const int kWidth = four_k ? 3840 : 1920;
    const int kHeight = four_k ? 2160 : 1080;
    const float scale = four_k ? 2.0f : 1.0f;
    ImGui::CreateContext();
    GuiState state;
    attach_gui_state(state);
    // As the CPU renderer asks for them: the discs as shapes.
    state.discs.callback = &soft_disc_shapes;
    AccessRecorder access;
    const auto draw = [&access](InstallerApp& drawn) { return draw_frame(drawn, access); };
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(kWidth), static_cast<float>(kHeight));
    io.DeltaTime = 1.0f / 60.0f;
    prepare_gui_resources(scale);
    SoftTexture atlas = soft_font_atlas(*io.Fonts);
    io.Fonts->SetTexID(&atlas);

    SoftTexture icon = picture(KESTRUNE_ASSETS_DIR "/icon.jpg");
    SoftTexture demoni = picture(KESTRUNE_ASSETS_DIR "/demoni.png");
    SoftTexture image = picture(KESTRUNE_ASSETS_DIR "/image.png");
    InstallerApp app = make_installer_app(Texture(&icon, /*owned here*/ nullptr), Texture(&demoni, nullptr), Texture(&image, nullptr),
                                          "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio", clock);
    testing::NoOperations ops;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(kHeight));
    std::vector<std::uint32_t> whole(pixels.size());
    const SoftCanvas canvas{pixels.data(), kWidth, kHeight, kWidth};
    const SoftCanvas whole_canvas{whole.data(), kWidth, kHeight, kWidth};
    constexpr std::uint32_t kClear = soft_pixel(12, 12, 12, 180);
    constexpr int kWarmUp = 10;
    constexpr int kFrames = 120;
    SoftFrameCache cache;
    std::vector<double> kept;
    std::vector<double> painted_whole;
    std::vector<double> fill;
    std::vector<double> shown; // pixels a kept frame changed, and so shows again
    app.screen = Welcome{};
    for (int i = 0; i < kWarmUp + kFrames; ++i) {
        ImGui::NewFrame();
        app.update(ops, draw);
        ImGui::Render();
        premultiply_fringes(ImGui::GetDrawData());
        const double t0 = thread_ms();
        cache.render(*ImGui::GetDrawData(), canvas, kClear);
        const double t1 = thread_ms();
        soft_clear(whole_canvas, kClear);
        soft_render(*ImGui::GetDrawData(), whole_canvas);
        const double t2 = thread_ms();
        soft_clear(whole_canvas, static_cast<std::uint32_t>(i));
        const double t3 = thread_ms();
        if (i >= kWarmUp) {
            double area = static_cast<double>(kWidth) * kHeight;
            if (const std::vector<SoftRect>* areas = cache.changed_areas()) {
                area = 0;
                for (const SoftRect& r : *areas) {
                    area += static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
                }
            }
            shown.push_back(area);
            kept.push_back(t1 - t0);
            painted_whole.push_back(t2 - t1);
            fill.push_back(t3 - t2);
        }
        soft_clear(whole_canvas, kClear);
        soft_render(*ImGui::GetDrawData(), whole_canvas);
        if (whole != pixels) {
            std::fprintf(stderr, "cpu frame: frame %d kept from the last differs from the frame painted whole\n", i);
            return 1;
        }
    }
    std::fprintf(stderr,
                 "cpu frame %dx%d: %zu discs, %d vertices; painting with the picture kept %.3f ms, the whole frame "
                 "%.3f ms, one plain fill %.3f ms (ratios %.1f and %.1f); %.0f pixels changed a frame\n",
                 kWidth, kHeight, app.particles.size(), ImGui::GetDrawData()->TotalVtxCount, median(kept),
                 median(painted_whole), median(fill), median(kept) / median(fill), median(painted_whole) / median(fill),
                 median(shown));
    if (ppm != nullptr) {
        soft_clear(canvas, soft_pixel(12, 12, 12, 180));
        soft_render(*ImGui::GetDrawData(), canvas);
        std::FILE* out = std::fopen(ppm, "wb");
        std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
        for (const std::uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, out);
        }
        std::fclose(out);
    }
    std::printf("%.3f\n", median(kept));
    ImGui::DestroyContext();
    return 0;
}

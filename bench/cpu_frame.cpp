// The CPU renderer's time for one full 1920 x 1080 frame of the Welcome screen (100
// particles, the stretched picture, the panel): clearing and painting the frame's
// draw lists, one core. Prints the median in ms on stdout, and on stderr the time of
// plainly filling the same pixels once (the floor any renderer pays) for scale.
// With "--ppm FILE" it also writes the last frame, to look at.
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
    const char* ppm = argc == 3 && std::strcmp(argv[1], "--ppm") == 0 ? argv[2] : nullptr;
    // A scripted clock: every run places the particles alike.
    const FileTimeSource clock = []() noexcept -> std::uint64_t {
        static std::uint64_t t = 133'000'000'000'000'000ULL;
        return t += 166'667;
    };
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    ImGui::CreateContext();
    GuiState state;
    attach_gui_state(state);
    AccessRecorder access;
    const auto draw = [&access](InstallerApp& drawn) { return draw_frame(drawn, access); };
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60.0f;
    prepare_gui_resources(1.0f);
    SoftTexture atlas = soft_font_atlas(*io.Fonts);
    io.Fonts->SetTexID(&atlas);

    SoftTexture icon = picture(KESTRUNE_ASSETS_DIR "/icon.jpg");
    SoftTexture demoni = picture(KESTRUNE_ASSETS_DIR "/demoni.png");
    SoftTexture image = picture(KESTRUNE_ASSETS_DIR "/image.png");
    InstallerApp app = make_installer_app(Texture(&icon, /*owned here*/ nullptr), Texture(&demoni, nullptr), Texture(&image, nullptr),
                                          "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio", clock);
    const std::vector<Particle> hundred = app.particles;
    testing::NoOperations ops;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    const SoftCanvas canvas{pixels.data(), kWidth, kHeight, kWidth};
    constexpr int kWarmUp = 10;
    constexpr int kFrames = 120;
    std::vector<double> paint;
    std::vector<double> fill;
    for (int i = 0; i < kWarmUp + kFrames; ++i) {
        app.screen = Welcome{};
        app.particles = hundred;
        app.merge_rings.clear();
        ImGui::NewFrame();
        app.update(ops, draw);
        ImGui::Render();
        premultiply_fringes(ImGui::GetDrawData());
        const double t0 = thread_ms();
        soft_clear(canvas, soft_pixel(12, 12, 12, 180));
        soft_render(*ImGui::GetDrawData(), canvas);
        const double t1 = thread_ms();
        soft_clear(canvas, static_cast<std::uint32_t>(i));
        const double t2 = thread_ms();
        if (i >= kWarmUp) {
            paint.push_back(t1 - t0);
            fill.push_back(t2 - t1);
        }
    }
    std::fprintf(stderr, "cpu frame: %d vertices; painting %.3f ms, one plain fill %.3f ms (ratio %.1f)\n",
                 ImGui::GetDrawData()->TotalVtxCount, median(paint), median(fill), median(paint) / median(fill));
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
    std::printf("%.3f\n", median(paint));
    ImGui::DestroyContext();
    return 0;
}

// Every screen as the CPU renderer paints it, frame after frame with the scripted
// clock. Built natively the pictures are written beside the build; built as a 32-bit
// Windows program and run under emulation (tests/x86/unit.sh) they are compared with
// those, pixel for pixel: the painter, the frame cache, the particles and the layout
// give the same pixels on 32-bit x86 as on x86-64, or the screen that differs is
// named with how many pixels and by how much.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <map>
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

TEST(ScreenPixels, EveryScreenPaintsTheSamePixelsOnEveryArchitecture)
{
    constexpr int kWidth = 1366;
    constexpr int kHeight = 768;
    constexpr std::uint32_t kClear = soft_pixel(12, 12, 12, 180);
    FakeOperations ops;
    HeadlessGui gui(ImVec2(static_cast<float>(kWidth), static_cast<float>(kHeight)));
    SoftTexture atlas = soft_font_atlas(*ImGui::GetIO().Fonts);
    ImGui::GetIO().Fonts->SetTexID(&atlas);
    SoftTexture icon = gradient(320, 180, 0);
    SoftTexture demoni = gradient(280, 200, 90);
    SoftTexture image = gradient(300, 170, 170);
    InstallerApp app = make_installer_app(Texture(&icon, nullptr), Texture(&demoni, nullptr), Texture(&image, nullptr),
                                          "C:\\Users\\Diseño Gráfico\\AppData\\Local\\Quorvel\\kestrune_studio",
                                          &scripted_clock);
    ProgramOpen open;
    open.folder = "C:\\Apps\\K";
    open.still_open = true;
    const std::vector<std::pair<std::string, Screen>> screens = {
        {"welcome", Welcome{}},
        {"configure", Configure{}},
        {"installing", Installing{.pending = false}},
        {"completed", Completed{}},
        {"confirm-uninstall", ConfirmUninstall{}},
        {"cleaned", Cleaned{}},
        {"error", Error{"No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador "
                        "como administrador, o elija otra ruta.\n\nAcceso denegado. (os error 5)"}},
        {"program-open", open},
    };
    std::vector<std::uint32_t> canvas_pixels(static_cast<std::size_t>(kWidth) * kHeight);
    const SoftCanvas canvas{canvas_pixels.data(), kWidth, kHeight, kWidth};
    SoftFrameCache cache;
    std::map<std::string, std::vector<std::uint32_t>> pictures;
    for (const auto& [name, screen] : screens) {
        app.screen = screen;
        // Frames enough for the discs to rise and merge; the last one, painted through
        // the frame cache as the renderer paints it, is the screen's picture.
        for (int frame = 0; frame < 40; ++frame) {
            gui.frame(app, ops);
            ImDrawData* data = ImGui::GetDrawData();
            premultiply_fringes(data);
            cache.render(*data, canvas, kClear);
        }
        pictures[name] = canvas_pixels;
    }
    ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
    // Eight screens, eight pictures: a reference that all of them matched would
    // compare nothing.
    for (auto i = pictures.begin(); i != pictures.end(); ++i) {
        for (auto j = std::next(i); j != pictures.end(); ++j) {
            EXPECT_NE(i->second, j->second) << i->first << " paints the same pixels as " << j->first;
        }
    }

    const char* reference = std::getenv("KESTRUNE_SCREEN_PIXELS_REFERENCE");
    if (reference == nullptr) {
        // The reference build: its pictures, for the other to compare with.
        for (const auto& [name, pixels] : pictures) {
            std::ofstream out(std::string(KESTRUNE_SCREEN_PIXELS_DIR) + "/" + name + ".bgra", std::ios::binary);
            out.write(reinterpret_cast<const char*>(pixels.data()),
                      static_cast<std::streamsize>(pixels.size() * sizeof(std::uint32_t)));
            ASSERT_TRUE(out.good()) << "could not write " << KESTRUNE_SCREEN_PIXELS_DIR << "/" << name;
        }
        return;
    }
    for (const auto& [name, pixels] : pictures) {
        std::ifstream in(std::string(reference) + "/" + name + ".bgra", std::ios::binary);
        std::vector<std::uint32_t> theirs(pixels.size());
        in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size() * sizeof(std::uint32_t)));
        ASSERT_TRUE(in.good() && in.peek() == std::char_traits<char>::eof()) << name << ": no reference picture of this size";
        std::size_t differ = 0;
        int largest = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == theirs[i]) {
                continue;
            }
            ++differ;
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = static_cast<int>((pixels[i] >> shift) & 0xFF);
                const int b = static_cast<int>((theirs[i] >> shift) & 0xFF);
                largest = std::max(largest, std::abs(a - b));
            }
        }
        std::printf("%s: %zu of %zu pixels differ from the reference, by at most %d\n", name.c_str(), differ,
                    pixels.size(), largest);
        // An edge pixel may move by one level where the two runs' arithmetic rounds
        // apart: the C runtimes' single-precision sine and cosine (ImGui's circle
        // tables), and the reciprocal square root ImGui takes from the processor's
        // estimate (rsqrtss) for an outline's fringe, which the emulator computes
        // exactly. Anything more is this build's own.
        EXPECT_LE(largest, 1) << name;
        EXPECT_LE(differ, pixels.size() / 10000) << name;
    }
}

} // namespace
} // namespace kestrune

// The CPU renderer held against OpenGL, the oracle: the same draw lists of each of
// the seven screens (the same pictures, the same font atlas) painted by both, the
// pixels compared. OpenGL comes the way it takes over from the CPU in the installer:
// its context made on a thread against a helper window, moved to the window drawn
// into, two of the pictures uploaded from the CPU renderer's texels. Needs a display
// (run inside a private Xvfb).
#include <windows.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "app/embedded.h"
#include "app/installer_app.h"
#include "render/gl.h"
#include "render/gl_renderer.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/gui_state.h"
#include "render/soft_raster.h"

#include "no_operations.h"

KESTRUNE_DECLARE_EMBEDDED(icon_jpg)
KESTRUNE_DECLARE_EMBEDDED(demoni_png)
KESTRUNE_DECLARE_EMBEDDED(image_png)

namespace kestrune {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The particles are placed from the clock's readings: a clock of the test's own puts
// them in the same places on every run, so the two renderers are held to what those
// places give, not to a margin for wherever the clock happens to put them.
std::uint64_t scripted_file_time() noexcept
{
    static std::uint64_t ticks = 133'000'000'000'000'000ULL;
    ticks += 1'234'567;
    return ticks;
}

HWND hidden_window()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RenderersTest";
    wc.style = CS_OWNDC;
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"renderers", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

SoftTexture soft(std::span<const unsigned char> bytes)
{
    const auto picture = decode_picture(bytes);
    EXPECT_TRUE(picture.has_value());
    return picture ? soft_texture_from(*picture) : SoftTexture{};
}

struct Difference {
    double mean = 0;      // per channel, 0..255
    int max = 0;
    double over_16 = 0;   // share of pixels with a channel more than 16 apart
};

TEST(Renderers, CpuPaintsEveryScreenAsOpenGLDoes)
{
    const HWND hwnd = hidden_window();
    ASSERT_NE(hwnd, nullptr);
    ImGui::CreateContext();
    GuiState state;
    attach_gui_state(state);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60.0f;
    prepare_gui_resources(1.0f, Theme::dark);
    {
        GlPreparation preparation;
        auto context = preparation.take();
        ASSERT_TRUE(context.has_value()) << context.error().reason;
        GlContext& drawing = **context;
        auto made = make_gl_renderer(std::move(*context));
        ASSERT_TRUE(made.has_value()) << made.error().reason;
        const auto moved = drawing.move_to(hwnd);
        ASSERT_TRUE(moved.has_value()) << moved.error();
        Renderer& gl_renderer = **made;
        std::printf("oracle: %s\n", gl_renderer.describe().c_str());

        SoftTexture soft_icon = soft(icon_jpg_bytes());
        SoftTexture soft_demoni = soft(demoni_png_bytes());
        SoftTexture soft_image = soft(image_png_bytes());
        SoftTexture soft_atlas = soft_font_atlas(*io.Fonts);

        const auto texture = [&](std::span<const unsigned char> bytes) {
            auto picture = decode_picture(bytes);
            EXPECT_TRUE(picture.has_value());
            return picture ? std::optional(gl_renderer.make_texture(std::move(*picture))) : std::nullopt;
        };
        // As the CPU renderer's textures are handed over, and as pictures decoded later come.
        auto icon = std::optional(gl_renderer.make_texture_of(soft_icon));
        auto demoni = std::optional(gl_renderer.make_texture_of(soft_demoni));
        auto image = texture(image_png_bytes());
        ASSERT_TRUE(icon && demoni && image);
        const std::map<ImTextureID, const SoftTexture*> soft_of = {{icon->get(), &soft_icon},
                                                                   {demoni->get(), &soft_demoni},
                                                                   {image->get(), &soft_image},
                                                                   {io.Fonts->TexID, &soft_atlas}};
        InstallerApp app = make_installer_app(std::move(*icon), std::move(*demoni), std::move(*image),
                                              "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio",
                                              &scripted_file_time);
        AccessRecorder access;
        testing::NoOperations ops;
        const Screen screens[] = {Welcome{},
                                  Configure{},
                                  Installing{.pending = false},
                                  Completed{},
                                  ConfirmUninstall{},
                                  Cleaned{},
                                  Error{"No se pudo crear la carpeta.\nAcceso denegado. (os error 5)"}};
        const char* names[] = {"Welcome", "Configure", "Installing", "Completed", "ConfirmUninstall", "Cleaned",
                               "Error"};
        std::vector<unsigned char> oracle(static_cast<std::size_t>(kWidth) * kHeight * 4);
        std::vector<std::uint32_t> ours(static_cast<std::size_t>(kWidth) * kHeight);
        for (std::size_t s = 0; s < std::size(screens); ++s) {
            app.screen = screens[s];
            gl_renderer.new_frame();
            ImGui::NewFrame();
            app.update(ops, [&](InstallerApp& drawn) { return draw_frame(drawn, access); });
            ImGui::Render();
            ImDrawData* data = ImGui::GetDrawData();
            premultiply_fringes(data);

            gl_renderer.paint(data);
            gl().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, oracle.data());

            for (int l = 0; l < data->CmdListsCount; ++l) {
                for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
                    const auto found = soft_of.find(cmd.TextureId);
                    cmd.TextureId = found != soft_of.end() ? const_cast<SoftTexture*>(found->second) : nullptr;
                }
            }
            const SoftCanvas canvas{ours.data(), kWidth, kHeight, kWidth};
            soft_clear(canvas, soft_pixel(12, 12, 12, 180));
            soft_render(*data, canvas);

            Difference d;
            std::uint64_t sum = 0;
            std::size_t distant = 0;
            double painted = 0;
            for (int y = 0; y < kHeight; ++y) {
                // OpenGL's rows run bottom to top.
                const unsigned char* g = &oracle[static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4];
                for (int x = 0; x < kWidth; ++x, g += 4) {
                    const std::uint32_t p = canvas.at(x, y);
                    const int diffs[3] = {std::abs(g[0] - static_cast<int>((p >> 16) & 0xFF)),
                                          std::abs(g[1] - static_cast<int>((p >> 8) & 0xFF)),
                                          std::abs(g[2] - static_cast<int>(p & 0xFF))};
                    int worst = 0;
                    for (const int v : diffs) {
                        sum += static_cast<std::uint64_t>(v);
                        worst = std::max(worst, v);
                    }
                    d.max = std::max(d.max, worst);
                    painted += p != soft_pixel(12, 12, 12, 180) ? 1 : 0;
                    distant += worst > 16 ? 1 : 0;
                }
            }
            const double pixels = static_cast<double>(kWidth) * kHeight;
            d.mean = static_cast<double>(sum) / (pixels * 3.0);
            d.over_16 = static_cast<double>(distant) / pixels;
            std::printf("%-17s mean %.3f, max %d, pixels more than 16 apart %.4f %%\n", names[s], d.mean, d.max,
                        d.over_16 * 100.0);
            // The same lists through the same rules: a few levels of rounding (3 at most
            // with this machine's llvmpipe; a little room for another processor's code
            // paths in it), and with the particles where the scripted clock puts them no
            // pixel centre falls within OpenGL's 1/256-pixel snapping of an edge.
            EXPECT_LT(d.mean, 0.5) << names[s];
            EXPECT_LE(d.max, 8) << names[s];
            EXPECT_EQ(distant, 0u) << names[s] << ": pixels more than 16 apart";
            // A comparison of two empty frames would prove nothing.
            EXPECT_GT(painted, pixels / 2) << names[s] << ": the backdrop covers the window";
        }
    }
    ImGui::DestroyContext();
    DestroyWindow(hwnd);
}

} // namespace
} // namespace kestrune

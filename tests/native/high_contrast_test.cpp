// In the system's high-contrast mode every text and button keeps a contrast ratio
// of at least 4.5 to 1 against what is behind it: each screen is painted here by the
// CPU rasteriser and the pixels of every widget the reader's tree lists are measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fake_operations.h"
#include "headless_gui.h"
#include "ui/access.h"
#include "ui/background.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "render/soft_raster.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

// WCAG's relative luminance of an opaque canvas pixel.
double luminance(std::uint32_t p)
{
    const auto linear = [](unsigned c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((p >> 16) & 0xFF) + 0.7152 * linear((p >> 8) & 0xFF) + 0.0722 * linear(p & 0xFF);
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST(HighContrast, TextAndButtonsStandOutFromWhatIsBehindThem)
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    const Screen screens[] = {Welcome{},   Configure{}, Installing{.pending = false}, Completed{},
                              ConfirmUninstall{}, Cleaned{}, Error{"No se pudo crear la carpeta. Acceso denegado."}};
    for (const Screen& screen : screens) {
        FakeOperations ops;
        HeadlessGui gui(ImVec2(kWidth, kHeight));
        gui.state().access.high_contrast = true;
        apply_style(1.0f, Theme::dark);
        SoftTexture atlas = soft_font_atlas(*ImGui::GetIO().Fonts);
        ImGui::GetIO().Fonts->SetTexID(&atlas);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps\\K");
        app.screen = screen;
        gui.frame(app, ops);
        const AccessTree tree = gui.access().end_frame();
        ImDrawData* data = ImGui::GetDrawData();
        premultiply_fringes(data);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        const SoftCanvas canvas{pixels.data(), kWidth, kHeight, kWidth};
        soft_clear(canvas, soft_pixel(12, 12, 12, 255));
        soft_render(*data, canvas);
        SCOPED_TRACE("screen " + std::to_string(screen.index()));

        // Behind everything: opaque black, not the picture or the particles.
        EXPECT_EQ(canvas.at(5, kHeight - 5) & 0xFFFFFF, 0u);
        for (const AccessItem& item : tree.items) {
            const int x0 = std::max(0, static_cast<int>(item.min.x));
            const int y0 = std::max(0, static_cast<int>(item.min.y));
            const int x1 = std::min(kWidth, static_cast<int>(item.max.x));
            const int y1 = std::min(kHeight, static_cast<int>(item.max.y));
            double brightest = 0.0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    brightest = std::max(brightest, luminance(canvas.at(x, y)));
                }
            }
            // What the text is painted over: black beside a label, the fill inside a
            // button or field (its left inner edge, clear of any caption).
            const double behind = item.role == AccessRole::text
                                      ? luminance(canvas.at(std::max(0, x0 - 2), (y0 + y1) / 2))
                                      : luminance(canvas.at(x0 + 6, (y0 + y1) / 2));
            EXPECT_GE(contrast(brightest, behind), 4.5) << item.name;
            if (item.role != AccessRole::text) {
                // The widget itself against the black around it: its edge, down
                // across its top side at mid-width, against the black above.
                const int mid = (x0 + x1) / 2;
                double edge = 0.0;
                for (int y = std::max(0, y0 - 2); y < y0 + 4; ++y) {
                    edge = std::max(edge, luminance(canvas.at(mid, y)));
                }
                EXPECT_GE(contrast(edge, luminance(canvas.at(mid, std::max(0, y0 - 6)))), 4.5)
                    << item.name << ": its edge";
            }
        }
        ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
    }
}

} // namespace
} // namespace kestrune

// Where every button of every screen lands, computed here from the layout rules
// (column spacing 3, row spacing 8, rows centred by (A - K) x 0.5) and compared with
// what the widgets reserved; and keyboard activation of the rounded buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fake_operations.h"
#include "headless_gui.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

struct Expected {
    const char* label;
    float x;
    float y;
    float w;
    float h = 48.0f;
};

// Expected item rectangles of a screen for a window W x H, all in points.
std::vector<Expected> expected_items(const Screen& screen, float W, float H, float scale)
{
    const float top = 0.1f * H;
    // Stock text is as tall as its face, which is rasterised at whole pixels.
    const auto stock_text_height = [scale](float size) { return std::floor(size * scale) / scale; };
    if (is<Welcome>(screen)) {
        // 85 label (100) + 3, space 10, 26 label (41) + 3, space 20, credit (60) + 3, space 0.35 H.
        const float y = top + 103.0f + 10.0f + 44.0f + 20.0f + 63.0f + 0.35f * H;
        const float x = (W - 400.0f) * 0.5f;
        return {{"COMENZAR", x, y, 200.0f}, {"DESINSTALAR", x + 200.0f + 8.0f + 30.0f, y, 160.0f}};
    }
    if (is<Configure>(screen)) {
        // Stock title 45 + 3, space 50, caption 22 + 3, space 20: the folder row, 50 tall.
        const float row_y = top + stock_text_height(45.0f) + 3.0f + 50.0f + stock_text_height(22.0f) + 3.0f + 20.0f;
        const float field_x = (W - 650.0f) * 0.5f;
        // A text area of 550 and margins of 15, narrower when the row runs out of room.
        const float field_w = std::min(580.0f, W - field_x);
        const float buttons_y = row_y + 50.0f + 3.0f + 80.0f;
        const float x = (W - 400.0f) * 0.5f;
        return {{"##install_dir", field_x, row_y, field_w, 50.0f},
                {"\xF0\x9F\x93\x81", field_x + field_w + 8.0f, row_y, 60.0f, 50.0f},
                {"ATRÁS", x, buttons_y, 160.0f},
                {"INSTALAR", x + 160.0f + 8.0f + 30.0f, buttons_y, 200.0f}};
    }
    if (is<Completed>(screen)) {
        const float y = top + 73.0f + 0.35f * H;
        const float x = (W - 650.0f) * 0.5f;
        return {{"ESCRITORIO", x, y, 160.0f},
                {"ABRIR APP", x + 160.0f + 8.0f + 20.0f, y, 200.0f},
                {"SALIR", x + 160.0f + 8.0f + 20.0f + 200.0f + 8.0f + 20.0f, y, 160.0f}};
    }
    if (is<ConfirmUninstall>(screen)) {
        const float y = top + 100.0f + 63.0f + 0.3f * H;
        const float x = (W - 420.0f) * 0.5f;
        return {{"SÍ, ELIMINAR", x, y, 200.0f}, {"CANCELAR", x + 200.0f + 8.0f + 30.0f, y, 160.0f}};
    }
    if (is<Cleaned>(screen)) {
        return {{"SALIR", (W - 200.0f) * 0.5f, top + 83.0f + 200.0f, 200.0f}};
    }
    if (is<Error>(screen)) {
        // The message's label reserves 24 + 15 however many lines it has.
        return {{"VOLVER", (W - 200.0f) * 0.5f, top + 42.0f + 200.0f, 200.0f}};
    }
    return {};
}

struct Window {
    ImVec2 pixels;
    float scale;
};

class Layout : public ::testing::TestWithParam<Window> {};

TEST_P(Layout, ItemsLandWhereTheLayoutRulesPutThem)
{
    const Window window = GetParam();
    const float W = window.pixels.x / window.scale;
    const float H = window.pixels.y / window.scale;
    // Pixels land on the point grid times the scale; allow for float rounding only.
    const float tolerance = 0.01f * window.scale;
    const Screen screens[] = {Welcome{}, Configure{}, Completed{}, ConfirmUninstall{}, Cleaned{},
                              Error{"L\u00EDnea uno\nl\u00EDnea dos"}};
    for (const Screen& screen : screens) {
        FakeOperations ops;
        HeadlessGui gui(window.pixels, window.scale);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = screen;
        gui.frame(app, ops);
        for (const Expected& e : expected_items(screen, W, H, window.scale)) {
            if (e.x >= W) {
                continue; // beyond the window's right edge: ImGui clips it away
            }
            const auto rect = gui.rect_of(e.label);
            ASSERT_TRUE(rect.has_value()) << e.label << " not drawn";
            EXPECT_NEAR(rect->min.x, e.x * window.scale, tolerance) << e.label << " at width " << W;
            EXPECT_NEAR(rect->min.y, e.y * window.scale, tolerance) << e.label << " at height " << H;
            EXPECT_NEAR(rect->size().x, e.w * window.scale, tolerance) << e.label << " at width " << W;
            EXPECT_NEAR(rect->size().y, e.h * window.scale, tolerance) << e.label;
        }
    }
}

// 1920 x 1080 points at 100 % and at 150 %, and a window narrower than every row's K:
// rows then start left of it and the text field gives up width.
INSTANTIATE_TEST_SUITE_P(Windows, Layout,
                         ::testing::Values(Window{ImVec2(1920.0f, 1080.0f), 1.0f},
                                           Window{ImVec2(2880.0f, 1620.0f), 1.5f},
                                           Window{ImVec2(380.0f, 700.0f), 1.0f}));

TEST(Keyboard, AFocusedButtonActivatesWithEnterOrSpace)
{
    for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_Space}) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        gui.frame(app, ops);
        gui.press_key(app, ops, ImGuiKey_Tab); // focus the first focusable item: COMENZAR
        gui.press_key(app, ops, key);
        gui.frame(app, ops);
        EXPECT_TRUE(is<Configure>(app.screen)) << ImGui::GetKeyName(key) << " did not press the focused button";
    }
}

TEST(Mouse, OnlyThePrimaryButtonClicks)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    gui.frame(app, ops);
    const auto rect = gui.rect_of("COMENZAR");
    ASSERT_TRUE(rect.has_value());
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(rect->centre().x, rect->centre().y);
    gui.frame(app, ops);
    for (const ImGuiMouseButton button : {ImGuiMouseButton_Right, ImGuiMouseButton_Middle}) {
        io.AddMouseButtonEvent(button, true);
        gui.frame(app, ops);
        io.AddMouseButtonEvent(button, false);
        gui.frame(app, ops);
    }
    EXPECT_TRUE(is<Welcome>(app.screen));
}

} // namespace
} // namespace kestrune

// Where every button of every screen lands, computed here from the layout rules
// (column spacing 3, row spacing 8, rows centred by (A - K) x 0.5) and compared with
// what the widgets reserved; and keyboard activation of the rounded buttons.
#include <gtest/gtest.h>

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
};

// Expected button rectangles of a screen for a window W x H.
std::vector<Expected> expected_buttons(const Screen& screen, float W, float H)
{
    const float top = 0.1f * H;
    if (is<Welcome>(screen)) {
        // 85 label (100) + 3, space 10, 26 label (41) + 3, space 20, credit (60) + 3, space 0.35 H.
        const float y = top + 103.0f + 10.0f + 44.0f + 20.0f + 63.0f + 0.35f * H;
        const float x = (W - 400.0f) * 0.5f;
        return {{"COMENZAR", x, y, 200.0f}, {"DESINSTALAR", x + 200.0f + 8.0f + 30.0f, y, 160.0f}};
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
    return {};
}

class Layout : public ::testing::TestWithParam<ImVec2> {};

TEST_P(Layout, ButtonsLandWhereTheLayoutRulesPutThem)
{
    const ImVec2 size = GetParam();
    const Screen screens[] = {Welcome{}, Completed{}, ConfirmUninstall{}, Cleaned{}};
    for (const Screen& screen : screens) {
        FakeOperations ops;
        HeadlessGui gui(size);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = screen;
        gui.frame(app, ops);
        for (const Expected& e : expected_buttons(screen, size.x, size.y)) {
            const auto rect = gui.rect_of(e.label);
            ASSERT_TRUE(rect.has_value()) << e.label << " not drawn";
            EXPECT_NEAR(rect->min.x, e.x, 0.01f) << e.label << " at width " << size.x;
            EXPECT_NEAR(rect->min.y, e.y, 0.01f) << e.label << " at height " << size.y;
            EXPECT_NEAR(rect->size().x, e.w, 0.01f) << e.label;
            EXPECT_NEAR(rect->size().y, 48.0f, 0.01f) << e.label;
        }
    }
}

// 1920 x 1080, and a window narrower than every row's K: rows then start left of it.
INSTANTIATE_TEST_SUITE_P(TwoWindows, Layout, ::testing::Values(ImVec2(1920.0f, 1080.0f), ImVec2(380.0f, 700.0f)));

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

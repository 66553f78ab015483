// Where every button of every screen lands, computed here from the layout rules
// (column spacing 3, row spacing 8, rows centred by (A - K) x 0.5) and compared with
// what the widgets reserved; and keyboard activation of the rounded buttons.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "base/product.h"
#include "fake_operations.h"
#include "headless_gui.h"
#include "ui/access.h"
#include "ui/frame.h"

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
    if (const auto* error = std::get_if<Error>(&screen)) {
        // The message's label reserves 24 + 15, and one line of its face more for each
        // further line (this message is narrow enough not to be broken further).
        const auto lines = static_cast<float>(std::count(error->message.begin(), error->message.end(), '\n') + 1);
        const float label = 24.0f + 15.0f + (lines - 1.0f) * stock_text_height(24.0f);
        return {{"VOLVER", (W - 200.0f) * 0.5f, top + label + 3.0f + 200.0f, 200.0f}};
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

// 1920 x 1080 points at 100 % and at 150 %; the small laptop screens (1366 x 768,
// 1280 x 720) at 100 % and 125 % and a 4K screen at 200 %, each less a caption; and a
// window narrower than every row's K: rows then start left of it and the text field
// gives up width.
INSTANTIATE_TEST_SUITE_P(Windows, Layout,
                         ::testing::Values(Window{ImVec2(1920.0f, 1080.0f), 1.0f},
                                           Window{ImVec2(2880.0f, 1620.0f), 1.5f},
                                           Window{ImVec2(1366.0f, 745.0f), 1.0f},
                                           Window{ImVec2(1366.0f, 739.0f), 1.25f},
                                           Window{ImVec2(1280.0f, 697.0f), 1.0f},
                                           Window{ImVec2(1280.0f, 691.0f), 1.25f},
                                           Window{ImVec2(3840.0f, 2114.0f), 2.0f},
                                           Window{ImVec2(380.0f, 700.0f), 1.0f}));

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return words;
}

// The longest message the install gives, with the system's text: about 2,600 pixels
// wide at 24 points in one line.
TEST(ErrorScreen, TheWholeMessageIsReadableAndVolverStaysClearOfIt)
{
    const std::string message =
        "No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador como "
        "administrador, o elija otra ruta (recomendado: la carpeta bajo %LOCALAPPDATA% que viene por defecto).\n\n"
        "The system cannot find the path specified. (os error 3)";
    constexpr float margin = 40.0f;
    for (const Window window : {Window{ImVec2(1920.0f, 1061.0f), 1.0f}, Window{ImVec2(1366.0f, 728.0f), 1.0f},
                                Window{ImVec2(800.0f, 600.0f), 1.0f}, Window{ImVec2(2880.0f, 1592.0f), 1.5f}}) {
        SCOPED_TRACE("window " + std::to_string(window.pixels.x) + " px at " + std::to_string(window.scale));
        FakeOperations ops;
        HeadlessGui gui(window.pixels, window.scale);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = Error{message};
        gui.frame(app, ops);

        // Every word is drawn, in order, in the message's label.
        std::string drawn;
        for (const std::string& label : gui.labels()) {
            if (label.starts_with("No se pudo")) {
                drawn = label;
            }
        }
        EXPECT_EQ(words_of(drawn), words_of(message));

        // No yellow text in the outer columns, and none below VOLVER's top.
        float left = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                if (v.col == IM_COL32(255, 255, 0, 255)) {
                    left = std::min(left, v.pos.x);
                    right = std::max(right, v.pos.x);
                    bottom = std::max(bottom, v.pos.y);
                }
            }
        }
        ASSERT_LT(left, right) << "no yellow text drawn";
        // One block: every line starts at its left edge (a glyph's quad is four
        // vertices from its top left; lines are told apart by the quads' tops).
        const float line_px = std::floor(24.0f * window.scale);
        std::map<int, float> line_left;
        float top = FLT_MAX;
        std::vector<ImVec2> glyphs;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const auto& vertices = data->CmdLists[i]->VtxBuffer;
            for (int v = 0; v + 3 < vertices.Size; ++v) {
                if (vertices[v].col == IM_COL32(255, 255, 0, 255)) {
                    glyphs.push_back(vertices[v].pos);
                    top = std::min(top, vertices[v].pos.y);
                    v += 3;
                }
            }
        }
        for (const ImVec2 glyph : glyphs) {
            const int line = static_cast<int>((glyph.y - top) / line_px);
            const auto [at, fresh] = line_left.try_emplace(line, glyph.x);
            at->second = fresh ? glyph.x : std::min(at->second, glyph.x);
        }
        ASSERT_GE(line_left.size(), 3u) << "the paragraph's lines and the system's text";
        for (const auto& [line, x] : line_left) {
            EXPECT_NEAR(x, left, 4.0f * window.scale) << "line " << line << " does not start at the block's left edge";
        }
        EXPECT_GE(left, margin * window.scale - 1.0f);
        EXPECT_LE(right, window.pixels.x - margin * window.scale + 1.0f);
        const auto volver = gui.rect_of("VOLVER");
        ASSERT_TRUE(volver.has_value());
        EXPECT_GT(volver->min.y, bottom) << "VOLVER overlaps the message";
        // Where the layout says: the label's lines, its 15 points, 3 of spacing and 200 of space.
        const auto lines = static_cast<float>(std::count(drawn.begin(), drawn.end(), '\n') + 1);
        EXPECT_GE(lines, 4.0f) << "a 2,600-pixel message needs more than its own three lines";
        const float H = window.pixels.y / window.scale;
        const float expected_top =
            0.1f * H + 24.0f + 15.0f + (lines - 1.0f) * std::floor(24.0f * window.scale) / window.scale + 3.0f + 200.0f;
        EXPECT_NEAR(volver->min.y, expected_top * window.scale, 0.01f * window.scale);
    }
}

// Anti-aliased edges fade out by alpha alone; under premultiplied blending their
// colour must go too, or every shape gets a bright rim. Only the fringes change.
TEST(Blending, FringesBecomeTransparentBlackAndNothingElseChanges)
{
    for (const Screen& screen : {Screen{Welcome{}}, Screen{Error{"Acceso denegado. (os error 5)"}}}) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = screen;
        gui.frame(app, ops);
        ImDrawData* data = ImGui::GetDrawData();
        std::vector<ImU32> before;
        int coloured_fringes = 0;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                before.push_back(v.col);
                coloured_fringes += (v.col & IM_COL32_A_MASK) == 0 && v.col != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(coloured_fringes, 100) << "the discs and button borders have anti-aliased fringes";
        premultiply_fringes(data);
        std::size_t k = 0;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                const ImU32 was = before[k++];
                EXPECT_EQ(v.col, (was & IM_COL32_A_MASK) == 0 ? 0u : was);
            }
        }
    }
}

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

// A user who starts the installer and presses a key, with no click and no Tab
// before: the focused button acts on the very first key.
TEST(Keyboard, TheFocusedButtonActsFromTheFirstFrame)
{
    for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeypadEnter, ImGuiKey_Space}) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        gui.frame(app, ops);
        EXPECT_FALSE(focus_ring_visible()) << "a ring before any key";
        gui.press_key(app, ops, key);
        EXPECT_TRUE(is<Configure>(app.screen)) << ImGui::GetKeyName(key) << " on the first frame did nothing";
        gui.frame(app, ops);
        EXPECT_TRUE(focus_ring_visible()) << "the keyboard was used: the next screen shows where the focus is";
    }
}

// Whether the white caption drawn on the button `label` stays inside it.
void expect_caption_inside(HeadlessGui& gui, const char* label, float scale)
{
    const auto button = gui.rect_of(label);
    ASSERT_TRUE(button.has_value()) << label;
    float left = FLT_MAX, right = -FLT_MAX;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            if (v.col == IM_COL32(255, 255, 255, 255) && v.pos.y > button->min.y && v.pos.y < button->max.y &&
                v.pos.x > button->min.x - 100.0f && v.pos.x < button->max.x + 20.0f * scale) {
                left = std::min(left, v.pos.x);
                right = std::max(right, v.pos.x);
            }
        }
    }
    ASSERT_LT(left, right) << label << ": no caption drawn";
    EXPECT_GE(left, button->min.x + 4.0f * scale) << label << ": the caption runs out of its button";
    EXPECT_LE(right, button->max.x - 4.0f * scale) << label << ": the caption runs out of its button";
}

// The screen that asks before going back a version: both versions named, the
// captions inside their buttons, and Return on the first frame takes the safe way
// (back to the folder), never the install.
TEST(NewerInstalledScreen, NamesBothVersionsAndReturnGoesBack)
{
    for (const float scale : {1.0f, 1.5f}) {
        FakeOperations ops;
        HeadlessGui gui(ImVec2(1920.0f * scale, 1061.0f * scale), scale);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = NewerInstalled{"1.0.11"};
        gui.frame(app, ops);
        const std::string line = "Está instalada la versión 1.0.11; este instalador trae la " +
                                 std::string(product::kVersion) + ".";
        const std::string install = "INSTALAR " + std::string(product::kVersion);
        for (const std::string& label : {std::string("HAY UNA VERSIÓN MÁS NUEVA"), line, std::string("VOLVER"), install}) {
            EXPECT_TRUE(gui.drew(label)) << label;
        }
        expect_caption_inside(gui, install.c_str(), scale);
        gui.press_key(app, ops, ImGuiKey_Enter);
        EXPECT_TRUE(is<Configure>(app.screen)) << "Return did not take the way back";
        EXPECT_TRUE(ops.installs.empty());
    }
}

// The screen that asks to close the program: its primary button acts on the first
// key, and its caption, the longest of any button, stays inside the button.
TEST(ProgramOpenScreen, CloseActsOnTheFirstKeyAndItsCaptionFits)
{
    for (const float scale : {1.0f, 1.5f}) {
        FakeOperations ops;
        HeadlessGui gui(ImVec2(1920.0f * scale, 1061.0f * scale), scale);
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        ProgramOpen open;
        open.folder = "C:\\x";
        app.screen = open;
        gui.frame(app, ops);
        for (const char* label : {"KESTRUNE-STUDIO ESTÁ ABIERTO", "Ciérrelo para continuar.", "CERRAR Y CONTINUAR", "VOLVER"}) {
            EXPECT_TRUE(gui.drew(label)) << label;
        }
        expect_caption_inside(gui, "CERRAR Y CONTINUAR", scale);
        gui.press_key(app, ops, ImGuiKey_Enter);
        EXPECT_EQ(ops.close_requests.size(), 1u) << "Return on the first frame did not ask the program to close";
        EXPECT_TRUE(std::get<ProgramOpen>(app.screen).closing);
    }
}

// Escape does what the screen's way back does, and nothing where there is none.
TEST(Keyboard, EscapeIsTheWayBackWhereThereIsOne)
{
    struct Case {
        const char* name;
        Screen screen;
        Screen after;  // the screen its way back leads to; itself where there is none
    };
    const Case cases[] = {
        {"Welcome", Welcome{}, Welcome{}},
        {"Configure", Configure{}, Welcome{}},
        {"Completed", Completed{}, Completed{}},
        {"ConfirmUninstall", ConfirmUninstall{}, Welcome{}},
        {"Cleaned", Cleaned{}, Cleaned{}},
        {"Error", Error{"No se pudo."}, Welcome{}},
        {"ProgramOpen", ProgramOpen{}, Configure{}},
        {"NewerInstalled", NewerInstalled{"2.0"}, Configure{}},
    };
    for (const Case& c : cases) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = c.screen;
        gui.frame(app, ops);
        gui.press_key(app, ops, ImGuiKey_Escape);
        EXPECT_EQ(app.screen.index(), c.after.index()) << c.name << ": Escape led elsewhere than its way back";
        EXPECT_TRUE(ops.installs.empty() && ops.uninstalls.empty() && ops.exits == 0) << c.name << ": Escape acted";
        // The keyboard still has a widget to act on afterwards.
        gui.frame(app, ops);
        EXPECT_GE(gui.access().end_frame().focused(), 0) << c.name << ": Escape left nothing focused";
    }
}

TEST(Keyboard, ReturnAloneGoesFromWelcomeThroughTheFieldToTheInstall)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    gui.frame(app, ops);
    gui.press_key(app, ops, ImGuiKey_Enter);
    ASSERT_TRUE(is<Configure>(app.screen));
    gui.frame(app, ops);
    gui.press_key(app, ops, ImGuiKey_Enter);
    gui.frame(app, ops);
    ASSERT_EQ(ops.installs.size(), 1u) << "Return in the field, reached by Return, did not install";
    EXPECT_EQ(ops.installs[0], "C:\\x");
}

TEST(Keyboard, ReturnInTheFolderFieldInstalls)
{
    // With the field focused as Configure opens, and while editing it.
    for (const bool editing : {false, true}) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = Configure{};
        gui.frame(app, ops);
        gui.frame(app, ops);
        if (editing) {
            gui.click(app, ops, "##install_dir");
            gui.press_key(app, ops, ImGuiKey_End);
            gui.type_text(app, ops, "\\y");
            gui.press_key(app, ops, ImGuiKey_Space); // a space is text, never INSTALAR
            EXPECT_TRUE(ops.installs.empty()) << "Space in the field installed";
        }
        gui.press_key(app, ops, ImGuiKey_Enter);
        gui.frame(app, ops);
        ASSERT_EQ(ops.installs.size(), 1u) << (editing ? "while editing" : "focused");
        EXPECT_EQ(ops.installs[0], editing ? "C:\\x\\y" : "C:\\x");
    }
}

// On a busy machine a frame can take longer than the key-repeat delay: one Ctrl+V
// still pastes once and one Return still presses once, however slow the frames.
TEST(Keyboard, OneKeyPressIsOneActionAtFourFramesASecond)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    app.screen = Configure{};
    gui.frame(app, ops);
    gui.click(app, ops, "##install_dir");
    gui.press_key(app, ops, ImGuiKey_End);
    ImGui::SetClipboardText("\\pegado");
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.4f; // the frames of a starved machine from here on
    // A paste as a person or a tool types it: Ctrl down, V down, both still held when
    // the next slow frame comes, then up.
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
    io.AddKeyEvent(ImGuiKey_V, true);
    gui.frame(app, ops);
    gui.frame(app, ops);
    gui.frame(app, ops);
    io.AddKeyEvent(ImGuiKey_V, false);
    io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame(app, ops);
    gui.frame(app, ops);
    EXPECT_EQ(app.install_dir, "C:\\x\\pegado") << "one Ctrl+V pasted more than once";
    // Return held over two slow frames installs once.
    io.AddKeyEvent(ImGuiKey_Enter, true);
    gui.frame(app, ops);
    gui.frame(app, ops);
    gui.frame(app, ops);
    io.AddKeyEvent(ImGuiKey_Enter, false);
    gui.frame(app, ops);
    EXPECT_EQ(ops.installs.size(), 1u) << "one Return acted more than once";
}

// Escape while the field is being edited leaves the edit, and only the next one goes back.
TEST(Keyboard, EscapeFirstLeavesAnEdit)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    app.screen = Configure{};
    gui.frame(app, ops);
    gui.click(app, ops, "##install_dir");
    gui.press_key(app, ops, ImGuiKey_Escape);
    EXPECT_TRUE(is<Configure>(app.screen));
    gui.press_key(app, ops, ImGuiKey_Escape);
    EXPECT_TRUE(is<Welcome>(app.screen));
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

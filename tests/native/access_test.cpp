// What a screen reader reads from each screen: the tree recorded from the frame's
// widgets (roles, names, values, places, focus), the reader's press doing what a
// click does, and the changes announced between frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_operations.h"
#include "headless_gui.h"
#include "ui/access.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

// The words match what the expected lists below are written in, so renaming one here breaks every
// case that mentions that role.
const char* role_name(AccessRole role)
{
    switch (role) {
    case AccessRole::text:
        return "text";
    case AccessRole::button:
        return "button";
    case AccessRole::field:
        return "field";
    case AccessRole::progress:
        return "progress bar";
    }
    // Reached only by a role outside the four cases; it shows up in a failed comparison as "?" and
    // the function still returns on every path.
    return "?";
}

// "role name [= value]" per widget, as a reader would list them.
std::vector<std::string> spoken(const AccessTree& tree)
{
    std::vector<std::string> out;
    for (const AccessItem& item : tree.items) {
        std::string line = std::string(role_name(item.role)) + " " + item.name;
        // Only these two roles have their value written out. A progress item named INSTALANDO…
        // with the value "42 %" becomes "progress bar INSTALANDO… = 42 %", while a button gives
        // just "button SALIR".
        if (item.role == AccessRole::field || item.role == AccessRole::progress) {
            line += " = " + item.value;
        }
        out.push_back(line);
    }
    return out;
}

// Draws the app's current screen once, then closes the record and hands back its tree. Tests that
// only need another frame to pass ignore the result.
AccessTree frame(HeadlessGui& gui, InstallerApp& app, FakeOperations& ops)
{
    gui.frame(app, ops);
    return gui.access().end_frame();
}

TEST(AccessTree, EveryScreenListsItsTextsButtonsAndField)
{
    struct Case {
        Screen screen;
        std::vector<std::string> want;
    };
    // Both the wording and the order count, since the lists are compared as whole vectors: a
    // widget drawn earlier must be read earlier. The 0.427 progress is expected as 42 %, so the
    // percentage is cut down, not rounded to 43.
    const std::vector<Case> cases = {
        {Welcome{},
         {"text KESTRUNE-STUDIO", "text Beta 1.0.10 - Instalador Oficial", "text By Vannot", "button COMENZAR",
          "button DESINSTALAR"}},
        {Configure{},
         {"text CONFIGURACIÓN", "text Directorio de Instalación:", "field Directorio de Instalación = C:\\Apps\\K",
          "button Elegir carpeta", "button ATRÁS", "button INSTALAR"}},
        {Installing{.pending = false}, {"text INSTALANDO…"}},
        // A long install: how far it is, as a reader hears a progress bar (the
        // percentage drawn under the bar is its value, not a text of its own).
        {Installing{.pending = false, .progress = 0.427f}, {"text INSTALANDO…", "progress bar INSTALANDO… = 42 %"}},
        {Completed{}, {"text ¡INSTALACIÓN COMPLETADA!", "button ESCRITORIO", "button ABRIR APP", "button SALIR"}},
        {ConfirmUninstall{}, {"text ¿ELIMINAR APLICACIÓN?", "button SÍ, ELIMINAR", "button CANCELAR"}},
        {Cleaned{}, {"text SISTEMA LIMPIO", "button SALIR"}},
        // The message is wrapped on the screen and read whole.
        {Error{"No se pudo crear la carpeta. Acceso denegado. (os error 5)"},
         {"text No se pudo crear la carpeta. Acceso denegado. (os error 5)", "button VOLVER"}},
    };
    // Each case gets its own window, app and fake operations, so no focus or pressed button
    // carries over from the screen before.
    for (const Case& c : cases) {
        FakeOperations ops;
        HeadlessGui gui(ImVec2(1280.0f, 720.0f));
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps\\K");
        app.screen = c.screen;
        const AccessTree tree = frame(gui, app, ops);
        EXPECT_EQ(spoken(tree), c.want) << "screen " << c.screen.index();
        // Only the Error message is an alert.
        for (const AccessItem& item : tree.items) {
            // Compares two booleans, so it fails both ways: when the Error message is not an
            // alert, and when its VOLVER button or anything on another screen is one.
            EXPECT_EQ(item.alert, std::holds_alternative<Error>(c.screen) && item.role == AccessRole::text)
                << item.name;
        }
        for (const AccessItem& item : tree.items) {
            // Each widget has a place on the window a reader can point at.
            EXPECT_LT(item.min.x, item.max.x) << item.name;
            EXPECT_LT(item.min.y, item.max.y) << item.name;
            EXPECT_GE(item.min.x, 0.0f) << item.name;
            // 720 is the height given to the window above; change the two together.
            EXPECT_LE(item.max.y, 720.0f) << item.name;
            // Again an equality, checked both ways: texts and progress bars must have id 0,
            // buttons and fields an id other than 0. The press test below relies on it, taking 0
            // as "not found".
            EXPECT_EQ(item.id != 0, item.role == AccessRole::button || item.role == AccessRole::field)
                << item.name << ": only widgets the user acts on take focus";
        }
    }
}

TEST(AccessTree, TheFieldReadsWhatTheUserTyped)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps\\K");
    app.screen = Configure{};
    app.install_dir = "D:\\Programas\\Ñandú";
    const AccessTree tree = frame(gui, app, ops);
    // Stops the test before items[2] is read. Configure lists two texts first, so the field is at
    // index 2, followed by three buttons.
    ASSERT_EQ(tree.items.size(), 6u);
    EXPECT_EQ(tree.items[2].value, "D:\\Programas\\Ñandú");
}

TEST(AccessTree, FirstWidgetHasFocusAndTabWalksEveryWidget)
{
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    app.screen = Configure{};
    frame(gui, app, ops);
    AccessTree tree = frame(gui, app, ops);
    // focused() is an index into items and negative when nothing has the focus. It must be checked
    // before the cast below, which would turn -1 into a huge index.
    ASSERT_GE(tree.focused(), 0);
    EXPECT_EQ(tree.items[static_cast<std::size_t>(tree.focused())].name, "Directorio de Instalación");
    EXPECT_FALSE(focus_ring_visible()) << "no ring before the keyboard is used";

    // Tab shows the focus where it is, then moves it on through every widget and
    // round again; Shift+Tab goes back.
    std::vector<std::string> visited;
    // Five presses for four widgets: the first leaves the focus on the folder field, three move it
    // to INSTALAR, and the fifth wraps round to the field.
    for (int i = 0; i < 5; ++i) {
        gui.press_key(app, ops, ImGuiKey_Tab);
        tree = gui.access().end_frame();
        ASSERT_GE(tree.focused(), 0);
        visited.push_back(tree.items[static_cast<std::size_t>(tree.focused())].name);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Directorio de Instalación", "Elegir carpeta", "ATRÁS", "INSTALAR",
                                                 "Directorio de Instalación"}));
    EXPECT_TRUE(focus_ring_visible()) << "the keyboard was used";
    // Shift has to be down before Tab is pressed and released after it, or the key would count as
    // a plain Tab. Going back from the field, the first widget, wraps to INSTALAR, the last.
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
    gui.press_key(app, ops, ImGuiKey_Tab);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
    tree = gui.access().end_frame();
    ASSERT_GE(tree.focused(), 0);
    EXPECT_EQ(tree.items[static_cast<std::size_t>(tree.focused())].name, "INSTALAR");

    // Using the mouse hides the ring again.
    ImGui::GetIO().AddMousePosEvent(10.0f, 10.0f);
    frame(gui, app, ops);
    // Press and release each get a frame of their own, so the button is seen held before it is let
    // go.
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame(gui, app, ops);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame(gui, app, ops);
    EXPECT_FALSE(focus_ring_visible());
    // With the system's keyboard cues on, the ring shows all the time.
    gui.state().access.cues_always = true;
    // No frame is drawn after the setting changes, so it must take effect at once, even though the
    // mouse was used last.
    EXPECT_TRUE(focus_ring_visible());
}

TEST(AccessTree, AMouseUserNeverSeesTheRing)
{
    // Typing a folder and clicking INSTALAR, which fails: the Error screen's VOLVER
    // takes the focus, with no ring.
    FakeOperations ops;
    ops.install_result = failure("No se pudo crear la carpeta.");
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    frame(gui, app, ops);
    gui.click(app, ops, "COMENZAR");
    frame(gui, app, ops);
    // The field is clicked by its ImGui label, whose ## keeps it from being drawn; a reader hears
    // "Directorio de Instalación" instead.
    gui.click(app, ops, "##install_dir");
    gui.press_key(app, ops, ImGuiKey_A);
    gui.press_key(app, ops, ImGuiKey_Backspace);
    gui.type_text(app, ops, "Q:\\nada");
    gui.click(app, ops, "INSTALAR");
    // Frames for the install to run and its failure to bring up the Error screen, which the
    // assertion below requires.
    for (int i = 0; i < 4; ++i) {
        frame(gui, app, ops);
    }
    ASSERT_TRUE(std::holds_alternative<Error>(app.screen));
    const AccessTree tree = frame(gui, app, ops);
    ASSERT_GE(tree.focused(), 0);
    EXPECT_EQ(tree.items[static_cast<std::size_t>(tree.focused())].name, "VOLVER");
    EXPECT_FALSE(focus_ring_visible());
}

TEST(AccessTree, AReadersPressDoesWhatAClickDoes)
{
    struct Case {
        Screen from;
        const char* button;
        // The index of the expected alternative in the Screen variant: only the kind of screen is
        // compared, not what it holds.
        std::size_t to;
    };
    const Case cases[] = {
        {Welcome{}, "COMENZAR", Screen(Configure{}).index()},
        {Welcome{}, "DESINSTALAR", Screen(ConfirmUninstall{}).index()},
        {Configure{}, "ATRÁS", Screen(Welcome{}).index()},
        {Configure{}, "INSTALAR", Screen(Installing{}).index()},
        {Error{"x"}, "VOLVER", Screen(Welcome{}).index()},
    };
    for (const Case& c : cases) {
        FakeOperations ops;
        HeadlessGui gui;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
        app.screen = c.from;
        const AccessTree tree = frame(gui, app, ops);
        ImGuiID id = 0;
        for (const AccessItem& item : tree.items) {
            id = item.name == c.button ? item.id : id;
        }
        ASSERT_NE(id, 0u) << c.button;
        // The request is only noted here. The button takes it when it is next drawn, where
        // rounded_button treats it as a click, so the frame below is what changes the screen.
        gui.access().request_press(id);
        frame(gui, app, ops);
        EXPECT_EQ(app.screen.index(), c.to) << c.button;
    }
    // The folder button opens the picker.
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\x");
    app.screen = Configure{};
    const AccessTree tree = frame(gui, app, ops);
    // Item 3 of Configure is "Elegir carpeta", after two texts and the field; item 4, used below,
    // is ATRÁS.
    gui.access().request_press(tree.items[3].id);
    frame(gui, app, ops);
    EXPECT_EQ(ops.picker_opened, 1);
    // A press asked of a button no longer drawn does nothing later.
    gui.access().request_press(tree.items[4].id);
    app.screen = Welcome{};
    frame(gui, app, ops);
    // A second frame, so that a request kept past the first one would still show.
    frame(gui, app, ops);
    EXPECT_TRUE(std::holds_alternative<Welcome>(app.screen));
}

TEST(AccessChanges, ANewScreenItsFocusAndTheErrorAreAnnounced)
{
    // Builds items by hand, so access_changes is tested on plain trees with no window or frame.
    // The alert flag and the value keep their defaults unless set afterwards.
    const auto item = [](AccessRole role, const char* name, ImGuiID id, bool focused = false) {
        AccessItem i;
        i.role = role;
        i.name = name;
        i.id = id;
        i.focused = focused;
        return i;
    };
    const AccessTree welcome{{item(AccessRole::text, "KESTRUNE-STUDIO", 0), item(AccessRole::button, "COMENZAR", 1, true),
                              item(AccessRole::button, "DESINSTALAR", 2)}};
    const AccessTree welcome_tabbed{{item(AccessRole::text, "KESTRUNE-STUDIO", 0), item(AccessRole::button, "COMENZAR", 1),
                                     item(AccessRole::button, "DESINSTALAR", 2, true)}};
    const AccessTree configure{{item(AccessRole::text, "CONFIGURACIÓN", 0), item(AccessRole::field, "Directorio", 3, true)}};
    AccessTree error{{item(AccessRole::text, "No se pudo…", 0), item(AccessRole::button, "VOLVER", 4, true)}};
    error.items[0].alert = true;
    // A null value gives the screen without its bar. Nothing in these trees has the focus, so no
    // focus change is expected from them.
    const auto bar = [&](const char* value) {
        AccessTree tree{{item(AccessRole::text, "INSTALANDO…", 0)}};
        if (value != nullptr) {
            tree.items.push_back(item(AccessRole::progress, "INSTALANDO…", 0));
            tree.items.back().value = value;
        }
        return tree;
    };
    const AccessTree installing = bar(nullptr), at_3 = bar("3 %"), at_4 = bar("4 %");
    using K = AccessChange::Kind;
    struct Case {
        const char* name;
        // References, so the trees must outlive the cases. The AccessTree{} of "first frame" is a
        // temporary that lives as long as the array only because Case is an aggregate initialised
        // with braces; giving it a constructor would leave the reference dangling.
        const AccessTree& before;
        const AccessTree& after;
        // The number beside each kind is an index into the items of `after`, not a widget id: in
        // "new screen" the focus is reported as 1, though the field there has id 3.
        std::vector<AccessChange> want;
    };
    const Case cases[] = {
        {"nothing changed", welcome, welcome, {}},
        {"focus moved", welcome, welcome_tabbed, {{K::focus, 2}}},
        {"new screen", welcome, configure, {{K::screen, 0}, {K::focus, 1}}},
        {"error", configure, error, {{K::alert, 0}, {K::focus, 1}}},
        {"first frame", AccessTree{}, welcome, {{K::screen, 0}, {K::focus, 1}}},
        {"the bar appears under INSTALANDO…", installing, at_3, {{K::value, 1}}},
        {"the bar moves on", at_3, at_4, {{K::value, 1}}},
        {"the bar stands still", at_4, at_4, {}},
        {"a new screen with its bar: the screen is the news", welcome, at_3, {{K::screen, 0}}},
    };
    for (const Case& c : cases) {
        // Order counts here too: the new screen or the alert comes before the focus, and an error
        // is announced as an alert in place of a new screen.
        EXPECT_EQ(access_changes(c.before, c.after), c.want) << c.name;
    }
}

} // namespace
} // namespace kestrune

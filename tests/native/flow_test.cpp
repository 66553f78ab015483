// The screens and every move between them, driven through the real frame cycle
// and widgets with injected mouse and keyboard input.
#include <gtest/gtest.h>

#include "fake_operations.h"
#include "headless_gui.h"

namespace kestrune {
namespace {

using testing::FakeOperations;
using testing::HeadlessGui;

// Puts a readable name into the failure messages, where a bare variant index would say little.
const char* screen_name(const Screen& s)
{
    // Kept in the order of Screen's alternatives, because index() picks the entry. The assertion
    // below compares only the counts, so swapping two alternatives without swapping their names
    // still compiles and mislabels the messages.
    constexpr const char* names[] = {"Welcome", "Configure", "Installing", "Completed", "ConfirmUninstall", "Cleaned", "Error", "ProgramOpen", "NewerInstalled"};
    static_assert(std::size(names) == std::variant_size_v<Screen>, "a screen without a name");
    return names[s.index()];
}

// GoogleTest builds a new fixture for each test, so scripted results, recorded calls and the
// folder text never leak from one test to the next.
class Flow : public ::testing::Test {
protected:
    Flow() : app(make_installer_app({}, {}, {}, "C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio"))
    {
        // One frame up front, so a test starts with Welcome already laid out and can ask what was
        // drawn, or click, at once.
        gui.frame(app, ops);
    }

    // Walks to a screen through the real buttons.
    void go_to(const Screen& target)
    {
        // Only the kind of target counts, not the values it holds, and the walk presumes the app
        // is on Welcome. A target without a branch of its own goes through the whole install:
        // Installing, for one, is passed by and the walk ends on Completed.
        if (is<Welcome>(target)) {
            return;
        }
        // Cleaned lies behind ConfirmUninstall, so both share the first click. Reaching Cleaned
        // really runs the scripted uninstall and leaves one entry in ops.uninstalls.
        if (is<ConfirmUninstall>(target) || is<Cleaned>(target)) {
            gui.click(app, ops, "DESINSTALAR");
            gui.frame(app, ops);
            if (is<Cleaned>(target)) {
                gui.click(app, ops, "SÍ, ELIMINAR");
                gui.frame(app, ops);
            }
            return;
        }
        gui.click(app, ops, "COMENZAR");
        gui.frame(app, ops);
        if (is<Configure>(target)) {
            return;
        }
        // The scripted failure stays in ops after the walk: a later install in the same test fails
        // too unless the test resets install_result.
        if (is<Error>(target)) {
            ops.install_result = failure("Elija una ruta de instalación.");
        }
        // From here an install really goes through the fake, so a test that walked to Completed or
        // Error already has one entry in ops.installs.
        gui.click(app, ops, "INSTALAR");
        gui.frame(app, ops); // the Installing screen
        gui.frame(app, ops); // the install step
        gui.frame(app, ops); // the new screen's first layout
    }

    // Members are constructed in this order and destroyed in reverse, so app goes first, then gui,
    // then ops.
    FakeOperations ops;
    HeadlessGui gui;
    InstallerApp app;
};

// Uses no fixture on purpose of what it checks: no frame has run yet, so the clock and the
// particles are still as make_installer_app left them.
TEST(StartUp, RecordHoldsItsInitialValues)
{
    const InstallerApp app = make_installer_app({}, {}, {}, "D:\\Apps\\Music");
    EXPECT_EQ(app.install_dir, "D:\\Apps\\Music");
    EXPECT_EQ(app.file_extensions, (std::vector<std::string>{".sdn", ".sdnh", ".ym", ".sid", ".raw", ".8svx", ".snh"}));
    EXPECT_TRUE(is<Welcome>(app.screen));
    EXPECT_EQ(app.anim_time, 0.0f);
    EXPECT_FALSE(app.install_pending());
    EXPECT_TRUE(app.merge_rings.empty());
    ASSERT_EQ(app.particles.size(), 100u);
    // Ids count from 0, so 100 particles take 0 to 99 and the next one made gets 100.
    EXPECT_EQ(app.next_particle_id, 100u);
    for (std::size_t i = 0; i < app.particles.size(); ++i) {
        const Particle& p = app.particles[i];
        EXPECT_EQ(p.id, i) << "particles keep their order of creation";
        // The start field is a fixed 1920 x 1080, whatever the window.
        EXPECT_GE(p.pos.x, 50.0f);
        // A margin of 50 on every side: 1920 - 50 = 1870 across and 1080 - 50 = 1030 down.
        EXPECT_LE(p.pos.x, 1870.0f);
        EXPECT_GE(p.pos.y, 50.0f);
        EXPECT_LE(p.pos.y, 1030.0f);
        // y grows downwards, so a negative speed is upwards.
        EXPECT_LT(p.vel.y, 0.0f) << "every particle starts moving up";
    }
}

TEST_F(Flow, FirstFrameShowsWelcome)
{
    EXPECT_TRUE(gui.drew("KESTRUNE-STUDIO"));
    EXPECT_TRUE(gui.drew("COMENZAR"));
    EXPECT_TRUE(gui.drew("DESINSTALAR"));
}

// One button press: where it starts, what is pressed and where it leads. The target is an index
// because only the kind of screen is compared. The name becomes part of the test's name, so it
// must be unique and keep to ASCII letters and digits, hence "Atras" for ATRÁS.
struct Transition {
    const char* name;
    Screen from;
    const char* button;
    std::size_t to_index;
};

// WithParamInterface adds GetParam alone; TestWithParam would bring in a second ::testing::Test
// base beside Flow's.
class Transitions : public Flow, public ::testing::WithParamInterface<Transition> {};

TEST_P(Transitions, ButtonMovesToItsScreenFromTheNextFrame)
{
    const Transition& t = GetParam();
    go_to(t.from);
    // Stops here if the walk went astray, so the button is not blamed for a press on the wrong
    // screen.
    ASSERT_EQ(app.screen.index(), t.from.index()) << "could not reach " << screen_name(t.from);
    gui.click(app, ops, t.button);
    EXPECT_EQ(app.screen.index(), t.to_index) << "after " << t.button << " the screen is " << screen_name(app.screen);
    // The frame of the click finished the old screen's layout...
    EXPECT_TRUE(gui.drew(t.button));
    // ...and the next one lays out the new screen only.
    gui.frame(app, ops);
    // ESCRITORIO and ABRIR APP stay on Completed, where their button is rightly still drawn, so
    // they skip this check.
    if (t.to_index != t.from.index()) {
        EXPECT_FALSE(gui.drew(t.button)) << t.button << " is still drawn after moving to " << screen_name(app.screen);
    }
}

// INSTALAR is expected on Installing, not Completed, because the index is read right after the
// click, before the install runs. SÍ, ELIMINAR is expected on Cleaned already, because the fake
// finishes the uninstall within the click. The SALIR buttons change no screen and have their own
// test.
INSTANTIATE_TEST_SUITE_P(
    EveryButton, Transitions,
    ::testing::Values(Transition{"Comenzar", Welcome{}, "COMENZAR", Screen{Configure{}}.index()},
                      Transition{"Desinstalar", Welcome{}, "DESINSTALAR", Screen{ConfirmUninstall{}}.index()},
                      Transition{"Atras", Configure{}, "ATRÁS", Screen{Welcome{}}.index()},
                      Transition{"Instalar", Configure{}, "INSTALAR", Screen{Installing{}}.index()},
                      Transition{"Escritorio", Completed{}, "ESCRITORIO", Screen{Completed{}}.index()},
                      Transition{"AbrirApp", Completed{}, "ABRIR APP", Screen{Completed{}}.index()},
                      Transition{"SiEliminar", ConfirmUninstall{}, "SÍ, ELIMINAR", Screen{Cleaned{}}.index()},
                      Transition{"Cancelar", ConfirmUninstall{}, "CANCELAR", Screen{Welcome{}}.index()},
                      Transition{"Volver", Error{}, "VOLVER", Screen{Welcome{}}.index()}),
    [](const ::testing::TestParamInfo<Transition>& param_info) { return std::string(param_info.param.name); });

TEST_F(Flow, InstallRunsAtTheStartOfTheFrameAfterInstalar)
{
    go_to(Configure{});
    app.install_dir = "  D:\\Apps  ";
    gui.click(app, ops, "INSTALAR");
    EXPECT_TRUE(is<Installing>(app.screen));
    EXPECT_TRUE(app.install_pending());
    EXPECT_TRUE(ops.installs.empty()) << "the install must not run inside the frame of the click";

    gui.frame(app, ops);
    EXPECT_TRUE(ops.installs.empty()) << "one frame shows the Installing screen before the install blocks the window";
    EXPECT_TRUE(gui.drew("INSTALANDO\xE2\x80\xA6"));

    gui.frame(app, ops);
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(ops.installs.size(), 1u);
    EXPECT_EQ(ops.installs[0], "  D:\\Apps  ") << "the flow hands the folder text over untrimmed";
    EXPECT_FALSE(app.install_pending());
    EXPECT_TRUE(is<Completed>(app.screen));
    EXPECT_TRUE(gui.drew("ABRIR APP")) << "the install's frame lays out the screen it ended on";

    gui.frame(app, ops);
    EXPECT_EQ(ops.installs.size(), 1u) << "one click installs once";
}

TEST_F(Flow, FailedInstallShowsItsMessageAndVolverKeepsTheFolder)
{
    go_to(Configure{});
    app.install_dir = "   ";
    // The failure comes from this script, not from the blank folder: the fake checks nothing and
    // only records the text it is given.
    ops.install_result = failure("Elija una ruta de instalación.");
    gui.click(app, ops, "INSTALAR");
    gui.frame(app, ops);
    gui.frame(app, ops);
    ASSERT_TRUE(is<Error>(app.screen));
    EXPECT_EQ(std::get<Error>(app.screen).message, "Elija una ruta de instalación.");
    EXPECT_TRUE(gui.drew("Elija una ruta de instalación."));

    gui.click(app, ops, "VOLVER");
    gui.frame(app, ops);
    EXPECT_TRUE(is<Welcome>(app.screen));
    EXPECT_EQ(app.install_dir, "   ");

    // After an error the same folder text installs again.
    ops.install_result = {};
    gui.click(app, ops, "COMENZAR");
    gui.frame(app, ops);
    gui.click(app, ops, "INSTALAR");
    gui.frame(app, ops);
    gui.frame(app, ops);
    // Two entries, the failed run and the repeated one: the flow neither refuses a blank folder
    // itself nor remembers the failure.
    EXPECT_EQ(ops.installs, (std::vector<std::string>{"   ", "   "}));
    EXPECT_TRUE(is<Completed>(app.screen));
}

// A long install runs beside the frames: they go on, nothing the user does meanwhile
// is acted on, how far it is shows only once it has run for a second, and its
// outcome then leads on like a short one's.
TEST_F(Flow, ALongInstallRunsBesideTheFramesAndTakesNoInput)
{
    // Held work has not called perform_install yet, so ops.installs stays empty until finish_held,
    // and runs_held is what counts the hand-overs.
    ops.hold_work = true;
    // Progress is on offer from the start, so a bar that does not show yet is held back by the
    // clock alone.
    ops.progress_value = 0.25f;
    gui.click(app, ops, "COMENZAR");
    gui.frame(app, ops);
    gui.click(app, ops, "INSTALAR");
    gui.frame(app, ops); // the Installing screen
    gui.frame(app, ops); // the install handed over
    ASSERT_TRUE(ops.holding());
    ASSERT_TRUE(app.busy());
    // The Installing screen offers nothing to act on (the uninstall's test below is the
    // one whose screen has buttons that would act): whatever keys come, no other
    // operation starts and the install is not handed over again.
    for (const ImGuiKey key : {ImGuiKey_Escape, ImGuiKey_Enter, ImGuiKey_Space, ImGuiKey_Tab, ImGuiKey_Enter}) {
        gui.press_key(app, ops, key);
        gui.frame(app, ops);
    }
    ASSERT_TRUE(is<Installing>(app.screen)) << screen_name(app.screen);
    EXPECT_TRUE(ops.uninstalls.empty() && ops.launches.empty() && ops.exits == 0) << "an operation ran meanwhile";
    EXPECT_FALSE(std::get<Installing>(app.screen).progress) << "a bar before the install has run for a second";
    // The install was handed over with the clock at 0, so the clock reads its running time. The
    // two checks sit on either side of the limit: one millisecond short shows no bar, the limit
    // itself does.
    ops.clock_ms = kProgressAfterMs - 1;
    gui.frame(app, ops);
    EXPECT_FALSE(std::get<Installing>(app.screen).progress);
    ops.clock_ms = kProgressAfterMs;
    gui.frame(app, ops);
    ASSERT_TRUE(std::get<Installing>(app.screen).progress);
    EXPECT_EQ(*std::get<Installing>(app.screen).progress, 0.25f);
    ops.progress_value = 0.5f;
    gui.frame(app, ops);
    EXPECT_EQ(*std::get<Installing>(app.screen).progress, 0.5f) << "the bar follows the install";
    EXPECT_TRUE(ops.installs.empty()) << "nothing ran twice or early";
    EXPECT_EQ(ops.runs_held(), 1u) << "one install handed over, however many frames went by";

    // Runs the held work without drawing a frame; the frame after it lets the flow take up the
    // outcome.
    ops.finish_held();
    gui.frame(app, ops);
    EXPECT_TRUE(is<Completed>(app.screen)) << screen_name(app.screen);
    EXPECT_FALSE(app.busy());
    ASSERT_EQ(ops.installs.size(), 1u);
    EXPECT_EQ(ops.installs[0], "C:\\Users\\Demo\\AppData\\Local\\Quorvel\\kestrune_studio");
}

// The uninstall too: its confirmation stays while it runs, and CANCELAR pressed
// meanwhile does not take the user back over an uninstall that goes on.
TEST_F(Flow, AnUninstallRunningBesideTheFramesTakesNoInput)
{
    ops.hold_work = true;
    // A failure is scripted so that the ending tells the causes apart: CANCELAR would lead to
    // Welcome, while Error with this message can only come from the uninstall's own outcome.
    ops.uninstall_result = failure("No se pudo borrar la carpeta.");
    go_to(ConfirmUninstall{});
    gui.click(app, ops, "SÍ, ELIMINAR");
    gui.frame(app, ops);
    ASSERT_TRUE(ops.holding());
    gui.click(app, ops, "CANCELAR");
    gui.frame(app, ops);
    gui.click(app, ops, "SÍ, ELIMINAR");
    gui.frame(app, ops);
    EXPECT_TRUE(is<ConfirmUninstall>(app.screen)) << screen_name(app.screen);
    EXPECT_FALSE(std::get<ConfirmUninstall>(app.screen).recorded_dir.has_value());
    EXPECT_EQ(ops.runs_held(), 1u) << "a second press started a second run";
    ops.finish_held();
    gui.frame(app, ops);
    ASSERT_TRUE(is<Error>(app.screen)) << screen_name(app.screen);
    EXPECT_EQ(std::get<Error>(app.screen).message, "No se pudo borrar la carpeta.");
    // The fake records an uninstall when the work runs, not when it is handed over, so this count
    // means something only after finish_held.
    EXPECT_EQ(ops.uninstalls.size(), 1u) << "one uninstall, however often the button was pressed";
}

TEST_F(Flow, InstallingWithoutPendingInstallRunsNothing)
{
    // Set directly, since the buttons only lead to Installing with an install pending. It is the
    // flag, not the screen, that starts the install; two frames are drawn because a pending one
    // would have run by the second.
    app.screen = Installing{.pending = false};
    gui.frame(app, ops);
    gui.frame(app, ops);
    EXPECT_TRUE(ops.installs.empty());
    EXPECT_TRUE(is<Installing>(app.screen));
    EXPECT_TRUE(gui.drew("INSTALANDO\xE2\x80\xA6"));
}

TEST_F(Flow, UninstallRunsInTheFrameOfTheClick)
{
    go_to(ConfirmUninstall{});
    // Changed after the confirmation opened, which shows that the folder is read when the button
    // is pressed.
    app.install_dir = "D:\\Apps";
    gui.click(app, ops, "SÍ, ELIMINAR");
    // No frame between the click and this check, unlike an install, which needs two more.
    ASSERT_EQ(ops.uninstalls.size(), 1u);
    EXPECT_EQ(ops.uninstalls[0].extensions, app.file_extensions);
    EXPECT_EQ(ops.uninstalls[0].install_dir, "D:\\Apps");
    EXPECT_TRUE(is<Cleaned>(app.screen));
}

TEST_F(Flow, FailedUninstallShowsItsMessage)
{
    go_to(ConfirmUninstall{});
    ops.uninstall_result = failure("No se pudo borrar la carpeta: en uso");
    gui.click(app, ops, "SÍ, ELIMINAR");
    // Must hold before std::get, which throws when the variant holds another screen.
    ASSERT_TRUE(is<Error>(app.screen));
    EXPECT_EQ(std::get<Error>(app.screen).message, "No se pudo borrar la carpeta: en uso");
    // The click's frame still drew the confirmation, so the message can be looked for only after
    // another one.
    gui.frame(app, ops);
    EXPECT_TRUE(gui.drew("No se pudo borrar la carpeta: en uso"));
}

TEST_F(Flow, CompletedButtonsUseTheFolderAndStay)
{
    go_to(Completed{});
    const std::string dir = app.install_dir;
    gui.click(app, ops, "ESCRITORIO");
    gui.click(app, ops, "ABRIR APP");
    // Pressed twice to show that the button is not used up: each press launches again.
    gui.click(app, ops, "ABRIR APP");
    EXPECT_EQ(ops.shortcuts, std::vector<std::string>{dir});
    EXPECT_EQ(ops.launches, (std::vector<std::string>{dir, dir}));
    EXPECT_TRUE(is<Completed>(app.screen));
    EXPECT_EQ(ops.exits, 0);
}

TEST_F(Flow, BothSalirButtonsEndTheRun)
{
    go_to(Completed{});
    gui.click(app, ops, "SALIR");
    EXPECT_EQ(ops.exits, 1);

    // A second app with its own operations, so its exit is counted from 0. go_to drives only the
    // fixture's members, so the walk to Cleaned is written out.
    FakeOperations other;
    InstallerApp cleaned_app = make_installer_app({}, {}, {}, "x");
    HeadlessGui second;
    second.frame(cleaned_app, other);
    second.click(cleaned_app, other, "DESINSTALAR");
    second.frame(cleaned_app, other);
    second.click(cleaned_app, other, "SÍ, ELIMINAR");
    second.frame(cleaned_app, other);
    ASSERT_TRUE(is<Cleaned>(cleaned_app.screen));
    second.click(cleaned_app, other, "SALIR");
    EXPECT_EQ(other.exits, 1);
}

// The text lives in the app's record, not in the Configure screen, so leaving that screen and
// making a new one does not lose it.
TEST_F(Flow, AtrasKeepsTheEditedFolderText)
{
    go_to(Configure{});
    app.install_dir = "E:\\Otra";
    gui.click(app, ops, "ATRÁS");
    gui.frame(app, ops);
    gui.click(app, ops, "COMENZAR");
    gui.frame(app, ops);
    EXPECT_EQ(app.install_dir, "E:\\Otra");
    EXPECT_TRUE(is<Configure>(app.screen));
}

TEST_F(Flow, FolderPickerReplacesOrKeepsTheFolderText)
{
    go_to(Configure{});
    app.install_dir = "edited";
    // picked_folder is still empty here, which stands for a picker closed without a choice.
    gui.click(app, ops, "\xF0\x9F\x93\x81");
    EXPECT_EQ(ops.picker_opened, 1);
    EXPECT_EQ(app.install_dir, "edited") << "a cancelled picker leaves the text alone";

    ops.picked_folder = "C:\\Apps";
    gui.click(app, ops, "\xF0\x9F\x93\x81");
    EXPECT_EQ(app.install_dir, "C:\\Apps") << "the chosen folder is taken as it is, nothing appended";
    EXPECT_TRUE(is<Configure>(app.screen));
}

TEST_F(Flow, TypingEditsTheFolderTextInPlace)
{
    go_to(Configure{});
    app.install_dir = "C:\\Apps";
    gui.click(app, ops, "##install_dir");
    // End puts the caret behind the existing text, so what is typed is appended. ImGui queues key
    // events and applies them when a frame begins, hence a frame after the press and another after
    // the release.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_End, true);
    gui.frame(app, ops);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_End, false);
    gui.frame(app, ops);
    // Beyond ASCII on purpose: ú takes two bytes in UTF-8 and the note four, and both must arrive
    // whole.
    gui.type_text(app, ops, "\\Música 🎵");
    EXPECT_EQ(app.install_dir, "C:\\Apps\\Música 🎵");
}

TEST_F(Flow, EachFrameAdvancesTheClockByAFixedStep)
{
    // Read first because the fixture has already drawn a frame, so the clock is no longer at 0.
    const float before = app.anim_time;
    gui.frame(app, ops);
    // Exact equality works because both sides do the same float addition. The fake's now_ms stays
    // at 0 throughout, so the step does not come from that clock.
    EXPECT_EQ(app.anim_time, before + 0.016f);
}

} // namespace
} // namespace kestrune

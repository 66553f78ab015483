// What each request does on each screen, without ImGui: the record's transition
// table (screen x request -> next screen and the operation run), and the frame
// order of the install step around a scripted presentation.
#include <gtest/gtest.h>

#include <string>

#include "app/installer_app.h"
#include "fake_operations.h"

namespace kestrune {
namespace {

using testing::FakeOperations;

const char* screen_name(const Screen& s)
{
    constexpr const char* names[] = {"Welcome", "Configure", "Installing", "Completed", "ConfirmUninstall", "Cleaned", "Error"};
    return names[s.index()];
}

// The operations a request ran, in a fixed order, "" for none.
std::string operations_run(const FakeOperations& ops)
{
    std::string ran;
    const auto add = [&ran](bool happened, const char* name) {
        if (happened) {
            ran += ran.empty() ? name : std::string("+") + name;
        }
    };
    add(!ops.installs.empty(), "install");
    add(!ops.uninstalls.empty(), "uninstall");
    add(ops.record_reads > 0, "record");
    add(ops.picker_opened > 0, "picker");
    add(!ops.shortcuts.empty(), "shortcut");
    add(!ops.launches.empty(), "launch");
    add(ops.exits > 0, "exit");
    return ran;
}

TEST(Transitions, EveryScreenTakesOnlyItsOwnButtonsRequests)
{
    struct Case {
        Screen from;
        Action action;
        std::size_t to;
        const char* ran;
    };
    const std::size_t welcome = Screen{Welcome{}}.index();
    const std::size_t configure = Screen{Configure{}}.index();
    const std::size_t installing = Screen{Installing{}}.index();
    const std::size_t completed = Screen{Completed{}}.index();
    const std::size_t confirm = Screen{ConfirmUninstall{}}.index();
    const std::size_t cleaned = Screen{Cleaned{}}.index();
    const std::size_t error = Screen{Error{}}.index();
    const Case cases[] = {
        {Welcome{}, Action::start, configure, ""},
        {Welcome{}, Action::ask_uninstall, confirm, "record"},
        {Welcome{}, Action::install, welcome, ""},
        {Welcome{}, Action::exit, welcome, ""},
        {Configure{}, Action::back, welcome, ""},
        {Configure{}, Action::pick_folder, configure, "picker"},
        {Configure{}, Action::install, installing, ""}, // the install itself waits for a frame
        {Configure{}, Action::uninstall, configure, ""},
        {Installing{}, Action::back, installing, ""},
        {Installing{}, Action::exit, installing, ""},
        {Completed{}, Action::create_shortcut, completed, "shortcut"},
        {Completed{}, Action::open_program, completed, "launch"},
        {Completed{}, Action::exit, completed, "exit"},
        {Completed{}, Action::back, completed, ""},
        {Completed{}, Action::install, completed, ""},
        {ConfirmUninstall{}, Action::uninstall, cleaned, "uninstall"},
        {ConfirmUninstall{}, Action::back, welcome, ""},
        {ConfirmUninstall{}, Action::start, confirm, ""},
        {Cleaned{}, Action::exit, cleaned, "exit"},
        {Cleaned{}, Action::back, cleaned, ""},
        {Cleaned{}, Action::uninstall, cleaned, ""},
        {Error{"mensaje"}, Action::back, welcome, ""},
        {Error{"mensaje"}, Action::install, error, ""},
        {Error{"mensaje"}, Action::none, error, ""},
        {Welcome{}, Action::none, welcome, ""},
    };
    for (const Case& c : cases) {
        FakeOperations ops;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps");
        app.screen = c.from;
        app.apply(c.action, ops);
        SCOPED_TRACE(std::string(screen_name(c.from)) + " request " + std::to_string(static_cast<int>(c.action)));
        EXPECT_EQ(app.screen.index(), c.to) << "went to " << screen_name(app.screen);
        EXPECT_EQ(operations_run(ops), c.ran);
    }
}

TEST(Transitions, UninstallTakesTheRecordReadByDesinstalarWithoutReadingAgain)
{
    FakeOperations ops;
    ops.recorded_dir = "D:\\Grabado";
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Escrito");
    app.apply(Action::ask_uninstall, ops);
    EXPECT_EQ(app.install_dir, "D:\\Grabado");
    app.apply(Action::uninstall, ops);
    ASSERT_EQ(ops.uninstalls.size(), 1u);
    EXPECT_EQ(ops.uninstalls[0].recorded_dir, std::optional<std::string>("D:\\Grabado"));
    EXPECT_EQ(ops.uninstalls[0].extensions, app.file_extensions);
    EXPECT_EQ(ops.record_reads, 1) << "the install record is read once per uninstall";

    FakeOperations unrecorded;
    InstallerApp typed = make_installer_app({}, {}, {}, "C:\\Escrito");
    typed.apply(Action::ask_uninstall, unrecorded);
    typed.apply(Action::uninstall, unrecorded);
    ASSERT_EQ(unrecorded.uninstalls.size(), 1u);
    EXPECT_EQ(unrecorded.uninstalls[0].recorded_dir, std::nullopt);
    EXPECT_EQ(unrecorded.uninstalls[0].install_dir, "C:\\Escrito");
}

TEST(Transitions, FailuresCarryTheirMessageToTheErrorScreen)
{
    FakeOperations ops;
    ops.uninstall_result = failure("No se pudo borrar la carpeta: en uso");
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps");
    app.screen = ConfirmUninstall{};
    app.apply(Action::uninstall, ops);
    ASSERT_TRUE(is<Error>(app.screen));
    EXPECT_EQ(std::get<Error>(app.screen).message, "No se pudo borrar la carpeta: en uso");
}

// A presentation that draws nothing and reports one scripted request a frame.
Action g_next_request = Action::none;
int g_frames_drawn = 0;
Action scripted_frame(InstallerApp&)
{
    ++g_frames_drawn;
    return std::exchange(g_next_request, Action::none);
}

TEST(Transitions, InstallRunsAtTheStartOfTheFrameAfterOneShownInstallingFrame)
{
    FakeOperations ops;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps");
    app.screen = Configure{};
    g_frames_drawn = 0;
    g_next_request = Action::install;
    app.update(ops, scripted_frame);
    EXPECT_TRUE(app.install_pending());
    EXPECT_TRUE(ops.installs.empty()) << "not in the frame of the click";

    app.update(ops, scripted_frame);
    EXPECT_TRUE(ops.installs.empty()) << "not before a frame of the Installing screen was drawn";
    EXPECT_TRUE(std::get<Installing>(app.screen).shown);

    app.update(ops, scripted_frame);
    ASSERT_EQ(ops.installs.size(), 1u);
    EXPECT_EQ(ops.install_extensions[0], app.file_extensions) << "the extensions reach the install as the uninstall";
    EXPECT_TRUE(is<Completed>(app.screen));
    EXPECT_EQ(g_frames_drawn, 3) << "every frame is drawn, the install's included";
}

} // namespace
} // namespace kestrune

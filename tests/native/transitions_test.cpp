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
    constexpr const char* names[] = {"Welcome", "Configure", "Installing", "Completed", "ConfirmUninstall", "Cleaned", "Error", "ProgramOpen", "NewerInstalled"};
    static_assert(std::size(names) == std::variant_size_v<Screen>, "a screen without a name");
    return names[s.index()];
}

// The operations a request ran, in a fixed order, "" for none.
std::string operations_run(const FakeOperations& ops)
{
    // The result tells which operations ran, not how often or in what order: an uninstall and a
    // record read give "uninstall+record" even when the record was read first. Tests that care
    // about counts look at the fake's own members.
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
    add(!ops.close_requests.empty(), "close");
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
    const std::size_t open = Screen{ProgramOpen{}}.index();
    const std::size_t newer = Screen{NewerInstalled{}}.index();
    ProgramOpen uninstall_open;
    uninstall_open.uninstall = true;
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
        {ProgramOpen{}, Action::close_program, open, "close"}, // it waits there for the program
        {ProgramOpen{}, Action::back, configure, ""},           // to choose another folder
        {uninstall_open, Action::back, welcome, ""},
        {ProgramOpen{}, Action::install, open, ""},
        {ProgramOpen{}, Action::uninstall, open, ""},
        {NewerInstalled{"1.0.11"}, Action::install_anyway, installing, ""}, // the install itself waits for a frame
        {NewerInstalled{"1.0.11"}, Action::back, configure, ""},
        {NewerInstalled{"1.0.11"}, Action::install, newer, ""},
        {NewerInstalled{"1.0.11"}, Action::exit, newer, ""},
        {Configure{}, Action::install_anyway, configure, ""},
        {ProgramOpen{}, Action::install_anyway, open, ""},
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
    // The recorded text is taken exactly as stored, spaces included.
    ops.recorded_dir = " D:\\Grabado ";
    // The typed folder differs from the recorded one, so the checks below can tell which of the
    // two the app used.
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Escrito");
    app.apply(Action::ask_uninstall, ops);
    EXPECT_EQ(app.install_dir, " D:\\Grabado ");
    EXPECT_TRUE(is<ConfirmUninstall>(app.screen));
    app.apply(Action::uninstall, ops);
    // An assertion that ends the test, because the lines below index the first element.
    ASSERT_EQ(ops.uninstalls.size(), 1u);
    EXPECT_EQ(ops.uninstalls[0].recorded_dir, std::optional<std::string>(" D:\\Grabado "));
    EXPECT_EQ(ops.uninstalls[0].extensions, app.file_extensions);
    // Counted after both requests: the read made by ask_uninstall is the only one, and the
    // uninstall works with what that read returned.
    EXPECT_EQ(ops.record_reads, 1) << "the install record is read once per uninstall";

    // This fake is given no recorded folder, so the read happens but finds nothing.
    FakeOperations unrecorded;
    InstallerApp typed = make_installer_app({}, {}, {}, "C:\\Escrito");
    typed.apply(Action::ask_uninstall, unrecorded);
    EXPECT_EQ(typed.install_dir, "C:\\Escrito") << "no record: the typed folder stays";
    EXPECT_EQ(unrecorded.record_reads, 1);
    typed.apply(Action::uninstall, unrecorded);
    ASSERT_EQ(unrecorded.uninstalls.size(), 1u);
    // The missing record reaches the uninstall as nullopt, apart from the typed folder, so the
    // operation can still tell a recorded folder from one that was only typed.
    EXPECT_EQ(unrecorded.uninstalls[0].recorded_dir, std::nullopt);
    EXPECT_EQ(unrecorded.uninstalls[0].install_dir, "C:\\Escrito");
}

// A presentation that draws nothing and reports one scripted request a frame.
Action g_next_request = Action::none;
int g_frames_drawn = 0;
Action scripted_frame(InstallerApp&)
{
    ++g_frames_drawn;
    // The request is handed out once and replaced by none. Without that, the later frames would
    // repeat the click, and the test could not show that the install goes on without another
    // request.
    return std::exchange(g_next_request, Action::none);
}

TEST(Transitions, InstallRunsAtTheStartOfTheFrameAfterOneShownInstallingFrame)
{
    FakeOperations ops;
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps");
    app.screen = Configure{};
    g_frames_drawn = 0;
    g_next_request = Action::install;
    // First frame: Configure is drawn and reports the click, which moves the app to Installing and
    // leaves the install pending.
    app.update(ops, scripted_frame);
    EXPECT_TRUE(app.install_pending());
    EXPECT_TRUE(ops.installs.empty()) << "not in the frame of the click";

    // Second frame: Installing is drawn for the first time and marked as shown, which is what lets
    // the next frame start the install.
    app.update(ops, scripted_frame);
    EXPECT_TRUE(ops.installs.empty()) << "not before a frame of the Installing screen was drawn";
    EXPECT_TRUE(std::get<Installing>(app.screen).shown);

    // Third frame: the install runs first, then the frame is drawn, so the count reaches 3.
    app.update(ops, scripted_frame);
    ASSERT_EQ(ops.installs.size(), 1u);
    EXPECT_EQ(ops.install_extensions[0], app.file_extensions) << "the extensions reach the install as the uninstall";
    EXPECT_TRUE(is<Completed>(app.screen));
    EXPECT_EQ(g_frames_drawn, 3) << "every frame is drawn, the install's included";
}

// The installed program running: the run's failure becomes the screen that asks to
// close it; "CERRAR Y CONTINUAR" asks, the frames go on, and the run goes on by itself
// once the program is gone, or the screen says it is still open at the deadline.
TEST(Transitions, AnOpenProgramIsAskedToCloseAndTheRunGoesOnOnceItIs)
{
    struct Case {
        const char* name;
        bool uninstall;
        unsigned closes_per_request; // 0: the program will not close
        std::size_t after_wait;      // the screen once the program closed or the wait ended
    };
    const Case cases[] = {
        {"install, the program closes", false, 1, Screen{Installing{}}.index()},
        {"uninstall, the program closes", true, 1, Screen{Cleaned{}}.index()},
        {"install, the program will not close", false, 0, Screen{ProgramOpen{}}.index()},
        {"uninstall, the program will not close", true, 0, Screen{ProgramOpen{}}.index()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOperations ops;
        ops.running = 1;
        ops.closes_per_request = c.closes_per_request;
        ops.recorded_dir = "C:\\Abierto";
        auto open = std::unexpected(Failure{Step::program_open, std::nullopt, {}, 1, "abierto", "C:\\Abierto"});
        (c.uninstall ? ops.uninstall_result : ops.install_result) = open;
        InstallerApp app = make_installer_app({}, {}, {}, "C:\\Abierto");
        const auto frame = [&] { app.update(ops, [](InstallerApp&) { return Action::none; }); };
        if (c.uninstall) {
            app.screen = ConfirmUninstall{"C:\\Abierto"};
            app.apply(Action::uninstall, ops);
        } else {
            app.screen = Installing{};
            frame(); // shows INSTALANDO...
            frame(); // runs the install
        }
        ASSERT_TRUE(is<ProgramOpen>(app.screen)) << "went to " << screen_name(app.screen);
        EXPECT_EQ(std::get<ProgramOpen>(app.screen).folder, "C:\\Abierto");
        EXPECT_EQ(std::get<ProgramOpen>(app.screen).uninstall, c.uninstall);
        const std::size_t runs_before = ops.installs.size() + ops.uninstalls.size();

        (c.uninstall ? ops.uninstall_result : ops.install_result) = Outcome{};
        app.apply(Action::close_program, ops);
        ASSERT_EQ(ops.close_requests, std::vector<std::string>{"C:\\Abierto"});
        // Frames before the first look and between looks change nothing.
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        EXPECT_TRUE(is<ProgramOpen>(app.screen));
        EXPECT_TRUE(std::get<ProgramOpen>(app.screen).closing);
        // The clock moves on, however fast the frames come.
        for (std::uint64_t t = 0; t <= kCloseWaitMs && is<ProgramOpen>(app.screen); t += kCloseCheckMs) {
            ops.clock_ms += kCloseCheckMs;
            frame();
        }
        EXPECT_EQ(app.screen.index(), c.after_wait) << "went to " << screen_name(app.screen);
        if (c.closes_per_request == 0) {
            EXPECT_TRUE(std::get<ProgramOpen>(app.screen).still_open);
            EXPECT_FALSE(std::get<ProgramOpen>(app.screen).closing);
            EXPECT_EQ(ops.installs.size() + ops.uninstalls.size(), runs_before) << "ran with the program open";
        } else if (c.uninstall) {
            ASSERT_EQ(ops.uninstalls.size(), 2u);
            EXPECT_EQ(ops.uninstalls.back().recorded_dir, "C:\\Abierto") << "the record read by DESINSTALAR";
        }
    }
}

// A newer version installed: the install's refusal becomes the screen that asks;
// only "INSTALAR ESTA VERSIÓN" runs it again, told to replace the newer one, and that
// choice survives a program that had to be closed first.
TEST(Transitions, ANewerVersionIsReplacedOnlyWhenTheUserSaysSo)
{
    FakeOperations ops;
    ops.install_result = std::unexpected(Failure{Step::newer_installed, std::nullopt, "1.0.11", 0, "más nueva", {}});
    InstallerApp app = make_installer_app({}, {}, {}, "C:\\Apps");
    const auto frame = [&] { app.update(ops, [](InstallerApp&) { return Action::none; }); };
    app.screen = Installing{};
    frame();
    frame();
    ASSERT_TRUE(is<NewerInstalled>(app.screen)) << "went to " << screen_name(app.screen);
    EXPECT_EQ(std::get<NewerInstalled>(app.screen).installed, "1.0.11");
    EXPECT_EQ(ops.installs_over_newer, std::vector<bool>{false}) << "the first run must not replace a newer version";

    // The program is open when the user says to go ahead; once it closes, the run
    // goes on still told to replace the newer version.
    ops.install_result = std::unexpected(Failure{Step::program_open, std::nullopt, {}, 1, "abierto", "C:\\Apps"});
    app.apply(Action::install_anyway, ops);
    frame();
    frame();
    ASSERT_TRUE(is<ProgramOpen>(app.screen)) << "went to " << screen_name(app.screen);
    ops.install_result = Outcome{};
    ops.running = 0;
    app.apply(Action::close_program, ops);
    for (int i = 0; i < 8 && !is<Completed>(app.screen); ++i) {
        ops.clock_ms += kCloseCheckMs;
        frame();
    }
    EXPECT_TRUE(is<Completed>(app.screen)) << "went to " << screen_name(app.screen);
    EXPECT_EQ(ops.installs_over_newer, (std::vector<bool>{false, true, true}));
}

} // namespace
} // namespace kestrune

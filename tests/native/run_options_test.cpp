// The switches of unattended runs, as deployment tools and the Installed-apps
// entry pass them on a whole Windows command line.
#include <gtest/gtest.h>

#include "app/run_options.h"

namespace kestrune {
namespace {

// Each line is a whole command line, so the program's own name comes first, quoted or bare, and
// must be skipped before switches are read. The rows also fix that letter case does not matter,
// that tabs separate as spaces do, and that a line with no switches is valid and leaves every
// option off.
TEST(RunOptions, ReadsEverySwitchAsDeploymentToolsPassThem)
{
    // An empty `folder` or `log` means the switch was not given, which the test keeps apart from a
    // switch with an empty value; that one is refused in a later test.
    struct Case {
        const char* line;
        bool silent, uninstall, help;
        std::optional<std::string> folder, log;
    };
    // Spaces at the end of an unquoted /D= value are dropped but a final backslash stays:
    // `/D=C:\Apps\` plus two spaces gives `C:\Apps\`. With `/D=D:\x /S` the run is not silent,
    // because the /S has become part of the folder. Quoting the whole switch ends the value at the
    // closing quote, so a /S after it counts again.
    const Case cases[] = {
        {"kestrune-setup.exe", false, false, false, {}, {}},
        {"\"C:\\Mis Descargas\\kestrune-setup.exe\"", false, false, false, {}, {}},
        {"\"C:\\Mis Descargas\\kestrune-setup.exe\"   ", false, false, false, {}, {}},
        {"setup.exe /S", true, false, false, {}, {}},
        {"setup.exe /s", true, false, false, {}, {}},
        {"setup.exe /S /D=C:\\Program Files\\Mis Apps", true, false, false, "C:\\Program Files\\Mis Apps", {}},
        {"setup.exe /S /D=C:\\Apps\\  ", true, false, false, "C:\\Apps\\", {}},
        {"setup.exe /D=D:\\x /S", false, false, false, "D:\\x /S", {}}, // /D= takes the rest of the line
        {"\"C:\\A B\\kestrune_setup.exe\" /S /UNINSTALL", true, true, false, {}, {}},
        {"setup.exe /uninstall", false, true, false, {}, {}},
        {"setup.exe /LOG=C:\\log.txt /S", true, false, false, {}, "C:\\log.txt"},
        {"setup.exe /log=\"C:\\Mis logs\\i.txt\" /S", true, false, false, {}, "C:\\Mis logs\\i.txt"},
        {"setup.exe /?", false, false, true, {}, {}},
        {"setup.exe\t/S\t/UNINSTALL", true, true, false, {}, {}},
        // Switches quoted whole, as argument quoting makes them.
        {"setup.exe \"/D=C:\\Program Files\\Mis Apps\" /S", true, false, false, "C:\\Program Files\\Mis Apps", {}},
        {"setup.exe \"/S\" \"/LOG=C:\\a b.txt\"", true, false, false, {}, "C:\\a b.txt"},
    };
    for (const Case& c : cases) {
        const auto options = parse_run_options(c.line);
        // This has to be an ASSERT, since the checks below dereference `options`. The message
        // reads `error()` only when the assertion fails, which is when there is an error to read.
        ASSERT_TRUE(options.has_value()) << c.line << ": " << options.error();
        EXPECT_EQ(options->silent, c.silent) << c.line;
        EXPECT_EQ(options->uninstall, c.uninstall) << c.line;
        EXPECT_EQ(options->help, c.help) << c.line;
        EXPECT_EQ(options->folder, c.folder) << c.line;
        EXPECT_EQ(options->log, c.log) << c.line;
        // No row passes /CPU, so one fixed expectation serves them all.
        EXPECT_FALSE(options->cpu) << c.line;
    }
}

TEST(RunOptions, CpuSwitchAsksForTheCpuRendererAndNothingElse)
{
    // Either case, and the switch quoted whole after a quoted program path with a space in it.
    for (const char* line : {"setup.exe /CPU", "setup.exe /cpu", "\"C:\\A B\\setup.exe\" \"/CPU\""}) {
        const auto options = parse_run_options(line);
        ASSERT_TRUE(options.has_value()) << line;
        EXPECT_TRUE(options->cpu) << line;
        EXPECT_FALSE(options->silent || options->uninstall || options->help) << line;
    }
    const auto with_uninstall = parse_run_options("setup.exe /UNINSTALL /CPU");
    ASSERT_TRUE(with_uninstall.has_value());
    EXPECT_TRUE(with_uninstall->cpu && with_uninstall->uninstall);
    EXPECT_FALSE(parse_run_options("setup.exe /CPU=1").has_value()) << "takes no value";
}

TEST(RunOptions, RefusesWhatItDoesNotKnowNeverIgnoresIt)
{
    // Besides unknown names, these cover a stray word, a dash for the slash, a value on a switch
    // that takes none, a missing or blank value on one that needs it, and a quote left open.
    // /SILENT shows that a name which merely begins with a known switch is not taken for it.
    for (const char* line : {"setup.exe /X", "setup.exe /SILENT", "setup.exe /S extra", "setup.exe -S",
                             "setup.exe /S=1", "setup.exe /D=", "setup.exe /D=   ", "setup.exe /LOG=",
                             "setup.exe /LOG=\"sin cerrar", "setup.exe /D", "setup.exe //S",
                             "setup.exe \"/S", "setup.exe \"/X\"", "setup.exe \"/D=\""}) {
        const auto options = parse_run_options(line);
        ASSERT_FALSE(options.has_value()) << line << " was accepted";
        EXPECT_TRUE(options.error().starts_with("Argumentos no válidos: ")) << options.error();
    }
}

// The parser returns no options for a refused line, so whether to stay silent must be found by a
// separate scan that does not depend on the rest being valid.
TEST(RunOptions, ARefusedLineStillSaysWhetherItAskedForNoWindow)
{
    // In the last line the /S inside the quoted program path does not count; the one after it
    // does.
    for (const char* line : {"setup.exe /S /X", "setup.exe /x /s", "\"C:\\A /S\\setup.exe\" /S /D="}) {
        EXPECT_TRUE(mentions_silent_switch(line)) << line;
    }
    // Here the letters /S appear only inside a longer name, the program's path or another switch's
    // value, and none of those is the switch.
    for (const char* line : {"setup.exe /X", "setup.exe /SILENT", "\"C:\\A /S\\setup.exe\" /X", "setup.exe /LOG=/S"}) {
        EXPECT_FALSE(mentions_silent_switch(line)) << line;
    }
}

TEST(RunOptions, HalfASurrogatePairIsFound)
{
    EXPECT_FALSE(has_unpaired_surrogate(L""));
    // A high unit followed by a low one is a complete pair. The units are given as numbers because
    // a string literal cannot name a lone surrogate as a character.
    EXPECT_FALSE(has_unpaired_surrogate(std::wstring{L'/', L'D', L'=', wchar_t(0xD83C), wchar_t(0xDFB5)}));
    EXPECT_TRUE(has_unpaired_surrogate(std::wstring{L'x', wchar_t(0xD83C)}));                // high at the end
    EXPECT_TRUE(has_unpaired_surrogate(std::wstring{wchar_t(0xD83C), L'x'}));                // high before a non-low
    EXPECT_TRUE(has_unpaired_surrogate(std::wstring{L'x', wchar_t(0xDFB5), L'y'}));          // low alone
    // The last two units pair up, so the first high one is left alone; finding a valid pair later
    // must not excuse it.
    EXPECT_TRUE(has_unpaired_surrogate(std::wstring{wchar_t(0xD83C), wchar_t(0xD83C), wchar_t(0xDFB5)}));
}

TEST(RunOptions, TheLineWingetComposesForAProfileWithASpaceAndAnAccent)
{
    // Experience, log, location last, the tokens replaced verbatim: the log switch
    // quoted as the manifest writes it, the location not.
    const std::string log = "C:\\Users\\Dise\xC3\xB1o Gr\xC3\xA1" "fico\\AppData\\Local\\Packages\\W\\DiagOutputDir\\WinGet-1.log";
    // The literal is split after \xA1 because a hex escape takes every hex digit that follows, and
    // the f of "fico" is one.
    const std::string folder = "C:\\Users\\Dise\xC3\xB1o Gr\xC3\xA1" "fico\\Mis Programas\\Kestrune";
    const auto options = parse_run_options("\"C:\\T\\kestrune-setup.exe\" /S /LOG=\"" + log + "\" /D=" + folder);
    ASSERT_TRUE(options.has_value()) << options.error();
    EXPECT_TRUE(options->silent);
    EXPECT_EQ(options->log, log);
    EXPECT_EQ(options->folder, folder);
    // Unquoted, the log's path ends at its first space and the rest is refused.
    EXPECT_FALSE(parse_run_options("setup.exe /S /LOG=" + log + " /D=" + folder).has_value());
}

// The step decides for a busy setup, an open program and a newer version, whichever way the run
// goes. OS errors 112 and 39 mean disk full at whatever step they occur here. What remains falls
// back on `uninstall`: error 5 while installing gives kExitInstallFailed, error 32 while removing
// gives kExitUninstallFailed.
TEST(RunOptions, EachKindOfFailureHasTheExitCodeDeploymentToolsActOn)
{
    struct Case {
        Failure failure;
        bool uninstall;
        int code;
    };
    // A failure carries either an OS error or a text, and both forms must map. The two `unpack`
    // rows show the difference: error 112 gives kExitDiskFull, a text gives kExitInstallFailed.
    const Case cases[] = {
        {failure(Step::write_program, OsError{5, "CreateFileW"}).error(), false, kExitInstallFailed},
        {failure(Step::remove_files, OsError{32, "CreateFileW"}).error(), true, kExitUninstallFailed},
        {failure(Step::unpack, OsError{112, "WriteFile"}).error(), false, kExitDiskFull},
        {failure(Step::copy_installer, OsError{39, "CopyFileW"}).error(), false, kExitDiskFull},
        {failure(Step::uninstall_journal, OsError{112, "RegSetValueExW"}).error(), true, kExitDiskFull},
        {failure(Step::setup_busy, OsError{1460, "WaitForSingleObject"}).error(), false, kExitSetupBusy},
        {failure(Step::setup_busy, OsError{1460, "WaitForSingleObject"}).error(), true, kExitSetupBusy},
        {failure(Step::setup_lock, OsError{5, "CreateMutexW"}).error(), false, kExitInstallFailed},
        {failure(Step::program_open, std::string("kestrune.exe")).error(), true, kExitProgramOpen},
        {failure(Step::unpack, std::string("invalid gzip header")).error(), false, kExitInstallFailed},
        {failure(Step::damaged_record, std::string("x")).error(), true, kExitUninstallFailed},
        {failure(Step::newer_installed, std::string("1.0.11")).error(), false, kExitNewerInstalled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_code_for(c.failure, c.uninstall), c.code)
            << "step " << static_cast<int>(c.failure.step) << (c.uninstall ? " (uninstall)" : " (install)");
    }
}

TEST(RunOptions, CloseApplicationsAndTheSystemAccount)
{
    // /closeapplications stands before /D=, which would otherwise take it as part of the folder.
    const auto options = parse_run_options("setup.exe /S /closeapplications /D=C:\\X Y");
    ASSERT_TRUE(options.has_value()) << options.error();
    EXPECT_TRUE(options->close_applications);
    EXPECT_EQ(options->folder, "C:\\X Y");
    EXPECT_FALSE(parse_run_options("setup.exe /S").value().close_applications) << "never unasked";
    EXPECT_TRUE(parse_run_options("setup.exe /S /allowdowngrade /D=C:\\A").value().allow_downgrade);
    EXPECT_FALSE(parse_run_options("setup.exe /S").value().allow_downgrade) << "never going back unasked";
    EXPECT_FALSE(parse_run_options("setup.exe /S /ALLOWDOWNGRADE=1").has_value()) << "it takes no value";
    // The system account by its SID in any case; a user's, a service's and none are not it.
    for (const char* sid : {"S-1-5-18", "s-1-5-18"}) {
        EXPECT_TRUE(is_system_account(sid)) << sid;
    }
    // S-1-5-180 begins with the system account's SID, so a prefix comparison would wrongly accept
    // it.
    for (const char* sid : {"S-1-5-21-1004336348-1177238915-682003330-1001", "S-1-5-19", "S-1-5-20", "S-1-5-180", ""}) {
        EXPECT_FALSE(is_system_account(sid)) << sid;
    }
}

} // namespace
} // namespace kestrune

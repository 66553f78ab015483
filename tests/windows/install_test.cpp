// The install against the real file system and registry of a throwaway prefix,
// with small payloads made by the test.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/installer_app.h"
#include "gzip_fixture.h"
#include "ops/install.h"
#include "ops/uninstall.h"
#include "platform/faults.h"
#include "platform/os_error.h"
#include "platform/setup_lock.h"
#include "win_test_support.h"

#include <functional>
#include <future>
#include <thread>

namespace kestrune {
namespace {

using namespace kestrune::testing;

// Compared whole. The three texts below that end in line breaks are only the first part of a
// message: a test appends the system's or the unpacker's own text and compares the sum, so a
// change to a single character, line break included, fails here.
const std::string kEmptyFolder = "Elija una ruta de instalación.";
const std::string kFolderFailed =
    "No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador como administrador, o "
    "elija otra ruta (recomendado: la carpeta bajo %LOCALAPPDATA% que viene por defecto).\n\n";
const std::string kCreateFailed = "No se pudo crear kestrune.exe (permisos o carpeta inaccesible):\n";
const std::string kUnpackFailed =
    "Error al descomprimir el programa. Vuelva a compilar con build_installer.ps1 para generar app_compressed.gz.\n\n";
const std::string kTooSmall = "El binario descomprimido no es válido o está casi vacío. Ejecute build_installer.ps1 y "
                              "vuelva a compilar el instalador.";

class Install : public ::testing::Test {
protected:
    // Both keys go before each test, so a value recorded by an earlier test can neither satisfy a
    // check nor make a first install look like a reinstall.
    void SetUp() override
    {
        reg_delete_tree("Software\\Quorvel");
        reg_delete_tree("Software\\Classes\\KESTRUNE.STUDIO.File");
        // The running test's name keeps the tests' folders apart. The folder is only named here,
        // not made: tests either create it or leave that to the install.
        folder = scratch_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Leaves the lock wait at its default; the lock test calls perform_install itself to pass a
    // short one.
    Outcome install(const std::string& dir, const Bytes& payload)
    {
        return perform_install(dir, payload, extensions);
    }

    const std::vector<std::string> extensions = default_file_extensions();
    const Bytes program = program_like(40'000, 11);
    std::string folder;
};

TEST_F(Install, UnpacksTheProgramByteForByteAndRecordsTheTrimmedFolder)
{
    // The tail is a space and then U+00A0, the no-break space, two bytes in UTF-8, so trimming
    // ASCII blanks alone would leave it in the name. No level of this path exists yet: the install
    // has to make the whole chain.
    const auto result = install("  \t" + folder + "\\nested\\deeper \xC2\xA0", gzip_member(program));
    ASSERT_TRUE(result.has_value()) << result.error();
    const std::string dir = folder + "\\nested\\deeper";
    EXPECT_EQ(read_file(dir + "\\kestrune.exe"), program);
    const auto recorded = reg_value("Software\\Quorvel\\kestrune_studio", "InstallDir");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(platform::to_utf8(recorded->data), dir);
}

TEST_F(Install, EmptyOrWhiteSpaceFolderTouchesNothing)
{
    // The last text is U+3000, the ideographic space: it has bytes in it, yet counts as empty once
    // trimmed.
    for (const std::string text : {"", "   ", "\t\r\n", "\xE3\x80\x80"}) {
        const auto result = install(text, gzip_member(program));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, kEmptyFolder);
    }
    // One check after the loop covers all four texts, since SetUp removed the key and nothing here
    // puts it back.
    EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
}

TEST_F(Install, FolderThatIsAFileFailsWithTheSystemsText)
{
    ASSERT_TRUE(CreateDirectoryW(platform::to_utf16(folder).c_str(), nullptr));
    const std::string file = folder + "\\ocupado";
    write_file(file, "not a folder");
    const auto result = install(file, gzip_member(program));
    ASSERT_FALSE(result.has_value());
    // ERROR_ALREADY_EXISTS is what CreateDirectoryW reports when a file has the name, so the
    // install must not take that code alone to mean that the folder is there.
    EXPECT_EQ(result.error().message, kFolderFailed + platform::describe(platform::OsError{ERROR_ALREADY_EXISTS}));
    EXPECT_EQ(read_file(file), (Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}));
}

TEST_F(Install, ProgramHeldOpenWithoutWriteSharingFailsWithTheSharingViolation)
{
    ASSERT_TRUE(install(folder, gzip_member(program)).has_value());
    const std::string exe = folder + "\\kestrune.exe";
    // Held the way a running program holds its own file: readable, not writable.
    HANDLE held = CreateFileW(platform::to_utf16(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A program of another size, so that even a partial overwrite would show in the comparison
    // with the first one.
    const auto result = install(folder, gzip_member(program_like(5000, 1)));
    // Closed before the assertions: a failed ASSERT returns from the test at once and would leave
    // the file held.
    CloseHandle(held);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, kCreateFailed + platform::describe(platform::OsError{ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(read_file(exe), program) << "the program in use stays as it was";
}

TEST_F(Install, DamagedPayloadsLeaveNoProgramBehind)
{
    const Bytes good = gzip_member(program);
    // A gzip member ends in eight bytes: the CRC-32 of the unpacked data, then its length, four
    // bytes each. So trailer is the first CRC byte and trailer + 4 the first length byte.
    const std::size_t trailer = good.size() - 8;
    struct Case {
        const char* name;
        Bytes payload;
        std::string message;
    };
    // Works on a copy, so each case has exactly one damaged byte; XOR with a value other than zero
    // is sure to change it.
    const auto altered = [&good](std::size_t at) {
        Bytes b = good;
        b[at] ^= 0x55;
        return b;
    };
    // Byte 1 belongs to the gzip signature, and byte 10 is the first after the fixed ten-byte
    // header. The last two payloads are sound gzip and unpack without error: only the size check
    // can turn them down, 1023 being one byte short of the least it accepts.
    const Case cases[] = {
        {"bad header", altered(1), kUnpackFailed + "invalid gzip header"},
        {"corrupt deflate", altered(10), kUnpackFailed + "corrupt deflate stream"},
        {"crc mismatch", altered(trailer), kUnpackFailed + "corrupt gzip stream does not have a matching checksum"},
        {"length mismatch", altered(trailer + 4), kUnpackFailed + "corrupt gzip stream does not have a matching checksum"},
        {"1023 bytes", gzip_member(program_like(1023, 2)), kTooSmall},
        {"empty program", gzip_member({}), kTooSmall},
    };
    for (const Case& c : cases) {
        // A folder for each case, so what one failed install leaves cannot hide or cause a failure
        // in the next.
        const std::string dir = folder + "\\" + c.name;
        // An earlier program and a stale file are there before the failed install.
        ASSERT_TRUE(install(dir, gzip_member(program)).has_value()) << c.name;
        write_file(dir + "\\kestrune_studio.exe", "stale");
        const auto result = install(dir, c.payload);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(read_file(dir + "\\kestrune.exe"), program) << c.name << ": the earlier program was not kept whole";
        EXPECT_FALSE(exists(dir + "\\kestrune.exe.kestrune-partial")) << c.name << ": the rejected program stayed";
        EXPECT_FALSE(exists(dir + "\\kestrune_studio.exe")) << c.name << ": the stale file stayed";
        // The record still names the folder, as the earlier program in it is still the installed
        // one.
        EXPECT_EQ(reg_text("Software\\Quorvel\\kestrune_studio", "InstallDir"), dir) << c.name;
    }
}

TEST_F(Install, AnotherRunHoldingTheSetupLockIsNamedAsSuchAndChangesNothing)
{
    // Another run of this user's holds the lock (a thread of its own stands for it).
    std::promise<void> held;
    std::promise<void> release;
    // Needs its own thread: a Windows mutex lets the thread that owns it take it again, so a lock
    // taken on the test's thread would not keep the calls below out.
    std::thread other([&] {
        auto lock = platform::SetupLock::acquire(0);
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the install could run before the other thread has the lock, and succeed.
    held.get_future().wait();
    const auto installed = perform_install(folder, gzip_member(program), extensions, /*lock_wait*/ 50);
    const auto removed = perform_uninstall(extensions, std::nullopt, folder, /*lock_wait*/ 50);
    // Released and joined before the first ASSERT: returning early with the thread still joinable
    // would end the whole test program through std::terminate.
    release.set_value();
    other.join();
    for (const Outcome* outcome : {&installed, &removed}) {
        ASSERT_FALSE(outcome->has_value());
        EXPECT_EQ(outcome->error().step, Step::setup_busy) << outcome->error();
        EXPECT_TRUE(outcome->error().message.starts_with("Otra instalación o desinstalación de KESTRUNE-STUDIO sigue "
                                                         "en curso"))
            << outcome->error();
    }
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(reg_key_exists("Software\\Quorvel\\kestrune_studio"));
    // Once it let go, the same install goes through.
    const auto later = perform_install(folder, gzip_member(program), extensions, /*lock_wait*/ 50);
    ASSERT_TRUE(later.has_value()) << later.error();
}

TEST_F(Install, SizeCheckPassesAt1024AndBytesAfterTheMemberAreIgnored)
{
    const Bytes smallest = program_like(1024, 3);
    Bytes payload = gzip_member(smallest);
    // The extra bytes open like a second gzip member, so an unpacker that goes on to the next
    // member would fail on them instead of stopping at the end of the first.
    payload.insert(payload.end(), {0x1F, 0x8B, 8, 0, 'x', 'y', 'z'});
    const auto result = install(folder, payload);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(read_file(folder + "\\kestrune.exe"), smallest);
}

TEST_F(Install, ReusesTheFolderAndOverwritesAnOlderProgram)
{
    // The older program is the longer one: written over without being cut, it would leave 50,000
    // of its bytes after the new 40,000, and the comparison would fail.
    ASSERT_TRUE(install(folder + "\\", gzip_member(program_like(90'000, 4))).has_value());
    ASSERT_TRUE(install(folder + "\\", gzip_member(program)).has_value());
    EXPECT_EQ(read_file(folder + "\\kestrune.exe"), program);
    // Recorded in its one canonical form, so the uninstall finds it by the same text.
    EXPECT_EQ(reg_text("Software\\Quorvel\\kestrune_studio", "InstallDir"), folder);
    // The empty value name stands for the key's default value, where Windows looks up the command.
    // The quotes keep a path with spaces in one piece.
    EXPECT_EQ(reg_text("Software\\Classes\\KESTRUNE.STUDIO.File\\shell\\open\\command", ""),
              "\"" + folder + "\\kestrune.exe\" \"%1\"")
        << "a trailing backslash gets no second one";
}

// Explorer rereads every file association when told of a change: each run tells it
// once, at its end, whether it wrote the file type, took it away or put it back.
TEST_F(Install, EachRunTellsTheShellOnceThatTheFileTypesChanged)
{
    const Bytes payload = gzip_member(program);
    const std::string dir = folder + "\\k";
    // How many values a reinstall writes, so that one can fail at its last.
    ASSERT_TRUE(install(dir, payload).has_value());
    platform::reset_call_tally();
    // Counted on a reinstall because the failing case below also runs over an existing install,
    // and the two must write the same number of values.
    ASSERT_TRUE(install(dir, payload).has_value());
    const int writes = platform::calls_since_reset("RegSetValueExW");
    // Back to nothing installed, so that the first case really is a first install.
    ASSERT_TRUE(perform_uninstall(extensions, dir).has_value());
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    // The order matters: each case starts from what the one before left. The undone install must
    // leave the earlier one in place for the uninstall to remove.
    const std::vector<Case> cases = {
        {"first install", [&] { return install(dir, payload).has_value(); }},
        {"reinstall", [&] { return install(dir, payload).has_value(); }},
        {"install that fails at its last record and is undone",
         [&] {
             // Lets all writes but the last through: if a reinstall writes 9 values, 8 succeed and
             // the ninth is denied.
             platform::inject_fault("RegSetValueExW", ERROR_ACCESS_DENIED, writes - 1);
             const bool done = install(dir, payload).has_value();
             // Read before the fault is cleared. It tells a failure at the chosen write from one
             // with some other cause, which would prove nothing about the undo.
             const bool failed_there = platform::injected_fault_reached();
             platform::clear_injected_fault();
             return !done && failed_there;
         }},
        {"uninstall", [&] { return perform_uninstall(extensions, dir).has_value(); }},
    };
    for (const Case& c : cases) {
        platform::reset_call_tally();
        EXPECT_TRUE(c.run()) << c.name;
        // Exactly one: none would leave Explorer with old associations, and two would make it
        // reread them all twice, as when an install and its undo each announce their own change.
        EXPECT_EQ(platform::calls_since_reset("SHCNE_ASSOCCHANGED"), 1) << c.name;
    }
}

TEST(OsErrorText, SystemMessageThenCodeOrTheFormatFailure)
{
    const std::string not_found = platform::describe(platform::OsError{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(not_found.ends_with(". (os error 2)") || not_found.ends_with(" (os error 2)")) << not_found;
    EXPECT_EQ(not_found.find('\r'), std::string::npos) << "trailing white space is removed";
    EXPECT_EQ(not_found.find('\n'), std::string::npos);
    // Longer than the bare suffix, so there is some system text before the code.
    EXPECT_GT(not_found.size(), std::string(" (os error 2)").size());

    // 0x2FFFFFFF is 805306367 in decimal. It has bit 29 set, which Windows reserves for
    // applications' own codes, so the system has no message for it and FormatMessageW fails.
    const std::string unknown = platform::describe(platform::OsError{0x2FFFFFFF});
    // The number of FormatMessageW's own error is left open; only the text around it is fixed.
    EXPECT_TRUE(unknown.starts_with("OS Error 805306367 (FormatMessageW() returned error ")) << unknown;
    EXPECT_TRUE(unknown.ends_with(")")) << unknown;
}

} // namespace
} // namespace kestrune

#pragma once
// What the command line asks of a run. With none, the installer opens its window on
// the Welcome screen; deployment tools and the Installed-apps entry use switches.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

struct RunOptions {
    bool silent = false;     // /S: no window at all
    bool uninstall = false;  // /UNINSTALL: the uninstall instead of the install
    bool help = false;       // /?: the usage, in a message box
    bool cpu = false;        // /CPU: the screens drawn on the CPU, never with OpenGL
    bool close_applications = false; // /CLOSEAPPLICATIONS: with /S, the running program is asked to close
    bool allow_downgrade = false;    // /ALLOWDOWNGRADE: with /S, installs over a newer version too
    std::optional<std::string> folder; // /D=<folder>: the install folder
    std::optional<std::string> log;    // /LOG=<file>: a line per step, appended
    // /HANDOFF=<process>,<file>: handles set only by the installer itself, for the copy it starts to
    // finish an uninstall that its own file stands in the way of.
    std::optional<std::string> handoff;
};

// Every exit code besides 0, for deployment tools (the README's table).
// No window or renderer could be made:
inline constexpr int kExitWindowFailed = 1;
// A picture of the installer's own did not decode:
inline constexpr int kExitImageFailed = 2;
inline constexpr int kExitInstallFailed = 3;
inline constexpr int kExitUninstallFailed = 4;
inline constexpr int kExitBadArguments = 5;
// The installer's own file is damaged or cut short (see main/self_check).
inline constexpr int kExitDamagedInstaller = 6;
// The installed program is running and was not closed: nothing changed.
inline constexpr int kExitProgramOpen = 7;
// Run as the system account, whose profile no user sees: nothing changed.
inline constexpr int kExitSystemAccount = 8;
// Codes of Windows' own that deployment tools already act on: ERROR_DISK_FULL (the
// disk is full; nothing changed) and ERROR_INSTALL_ALREADY_RUNNING (another install
// or uninstall of this user's held on for two minutes: retry later).
inline constexpr int kExitDiskFull = 112;
inline constexpr int kExitSetupBusy = 1618;
// A newer version is installed and the run was not told to go back to this one:
// Windows Installer's ERROR_PRODUCT_VERSION ("another version of this product is
// already installed"), which deployment tools know. Nothing changed.
inline constexpr int kExitNewerInstalled = 1638;

// The exit code of an unattended run that failed: the kind's own code where a tool
// can act on it, else the generic failure of the install (3) or the uninstall (4).
[[nodiscard]] int exit_code_for(const Failure& failure, bool uninstall) noexcept;

// Reads a whole Windows command line (the program first, as GetCommandLineW gives
// it). Switches are case-insensitive. /D= must come last and takes the rest of the
// line unquoted, as deployment tools pass it; /LOG= takes one word or a quoted text.
// Anything else is refused with the Spanish message to show.
[[nodiscard]] std::expected<RunOptions, std::string> parse_run_options(std::string_view command_line);

// Whether a command line that was refused still asked for no window (a /S word):
// then no message box may wait for a person who is not there.
[[nodiscard]] bool mentions_silent_switch(std::string_view command_line) noexcept;

// Whether a UTF-16 text holds half of a surrogate pair on its own.
[[nodiscard]] bool has_unpaired_surrogate(std::wstring_view text) noexcept;

inline constexpr const char* kUnpairedSurrogateRefused =
    "Argumentos no válidos: la línea de órdenes contiene un carácter UTF-16 incompleto. Use /? para ver las opciones.";
inline constexpr const char* kInternalSwitchRefused =
    "Argumentos no válidos: opción desconocida /HANDOFF. Use /? para ver las opciones.";

// Whether the process runs as the system account (LocalSystem, S-1-5-18), given the
// text form of its token's user: a per-user install there would land in a profile
// no user sees, so the installer refuses.
[[nodiscard]] bool is_system_account(std::string_view user_sid) noexcept;
inline constexpr const char* kSystemAccountRefused =
    "KESTRUNE-STUDIO se instala para un usuario, y este instalador se está ejecutando con la cuenta del sistema "
    "(S-1-5-18): el programa quedaría donde ningún usuario lo encuentra. Ejecútelo como el usuario que lo va a "
    "usar. No se cambió nada.";
// How long /CLOSEAPPLICATIONS waits for the program to close.
inline constexpr unsigned long kCloseApplicationsWaitMs = 30'000;

// The usage shown for /?.
[[nodiscard]] std::string usage_text();

} // namespace kestrune

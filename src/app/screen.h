#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kestrune {

struct Welcome {};
struct Configure {};
struct Installing {
    // The install has yet to run. It waits until one frame of this screen has been
    // drawn, so the window shows "INSTALANDO…" rather than a frozen Configure screen
    // while the program is unpacked.
    bool pending = true;
    bool shown = false;
    // The user chose to replace a newer installed version with this one.
    bool over_newer = false;
    // How far the install is, shown once it has run for a while (kProgressAfterMs).
    std::optional<float> progress = std::nullopt;
};
struct Completed {};
struct ConfirmUninstall {
    // The install record as "DESINSTALAR" read it, so the uninstall reads it once.
    std::optional<std::string> recorded_dir;
};
struct Cleaned {};
struct Error {
    std::string message;
};
// The installed program is running where the install or the uninstall must replace
// or remove it: the user may have it closed ("CERRAR Y CONTINUAR") and the run goes
// on once no process of it is left, or go back. Nothing was changed.
struct ProgramOpen {
    bool uninstall = false;
    // The uninstall's record as "DESINSTALAR" read it, for its run once the program closed.
    std::optional<std::string> recorded_dir;
    std::string folder; // where the program runs from
    bool over_newer = false; // the install, once the program closed, replaces a newer version
    // Asked to close; the screen waits (the frames go on) until `deadline_ms`.
    bool closing = false;
    // The last wait ended with the program still running.
    bool still_open = false;
    std::uint64_t deadline_ms = 0;
    std::uint64_t next_check_ms = 0;
};

// A newer version is installed: the install asks before going back to this one
// ("INSTALAR <versión>"), or returns to the folder. Nothing was changed.
struct NewerInstalled {
    std::string installed; // the installed version, as its entry names it
};

using Screen = std::variant<Welcome, Configure, Installing, Completed, ConfirmUninstall, Cleaned, Error, ProgramOpen,
                            NewerInstalled>;

} // namespace kestrune

#pragma once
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

using Screen = std::variant<Welcome, Configure, Installing, Completed, ConfirmUninstall, Cleaned, Error>;

} // namespace kestrune

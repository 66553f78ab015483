#pragma once
// The log of a run: one timestamped UTF-8 line per step, appended to a file, for
// whoever supports a user whose install failed. A silent run writes where /LOG=
// says; every window run writes kestrune_setup.log in the user's temporary folder,
// which a log grown past kWindowLogLimit leaves as kestrune_setup.old.log (replacing
// the one before) when the next window run's window is up, so it never grows without end.
// A log that cannot be written never changes the outcome.
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

inline constexpr const char* kWindowLogName = "kestrune_setup.log";
inline constexpr const char* kWindowLogOldName = "kestrune_setup.old.log";
inline constexpr std::uint64_t kWindowLogLimit = 256 * 1024;

class RunLog {
public:
    // A log that writes nothing.
    RunLog() = default;
    explicit RunLog(std::optional<std::string> path) : path_(std::move(path)) {}

    void operator()(const std::string& step) const;
    // A log grown past kWindowLogLimit becomes kWindowLogOldName beside it, replacing
    // the one before; the next line starts a new one.
    void set_aside_when_grown() const;

private:
    std::optional<std::string> path_;
};

// The window run's log (its folder asked of the system, no file touched yet); a log
// that writes nothing where the system names no temporary folder.
[[nodiscard]] RunLog window_run_log();

} // namespace kestrune

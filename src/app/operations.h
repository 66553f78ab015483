#pragma once
// The narrow seam between the flow and everything that touches the system. The
// product wires the real operations; tests hand in fakes.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/outcome.h"
#include "base/os_error.h"

namespace kestrune {

class Operations {
public:
    virtual ~Operations() = default;

    // Over a newer installed version the install changes nothing and fails with
    // Step::newer_installed, unless `over_newer` (the user chose to go back).
    [[nodiscard]] virtual Outcome perform_install(std::span<const std::string> file_extensions,
                                                  std::string_view install_dir, bool over_newer) = 0;
    // `recorded_dir` is the install record as read when the user asked for the
    // uninstall: the folder removed is that text, else the trimmed `install_dir`.
    [[nodiscard]] virtual Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                                    const std::optional<std::string>& recorded_dir,
                                                    std::string_view install_dir) = 0;
    [[nodiscard]] virtual std::optional<std::string> read_recorded_install_dir() = 0;
    // The screens show nothing of these two outcomes; a log or an unattended run can.
    [[nodiscard]] virtual std::expected<void, OsError> create_desktop_shortcut(std::string_view install_dir) = 0;
    [[nodiscard]] virtual std::expected<void, OsError> launch_installed_program(std::string_view install_dir) = 0;
    // The native folder picker: the chosen folder, or nothing when cancelled or failed.
    [[nodiscard]] virtual std::optional<std::string> pick_folder() = 0;
    // Ends the process in the product; a fake records the request and returns.
    virtual void exit_installer() = 0;

    // The installed program in `folder`, running: asked politely to close (its
    // windows get WM_CLOSE; nothing is ever terminated), and how many of its
    // processes are left.
    virtual void close_programs(std::string_view folder) = 0;
    [[nodiscard]] virtual unsigned programs_running(std::string_view folder) = 0;
    // A clock for waits that must not depend on how fast frames come, in milliseconds.
    [[nodiscard]] virtual std::uint64_t now_ms() = 0;

    // An install or an uninstall runs beside the frames, so that the window goes on
    // taking its messages however long it takes: the product runs `work` on a thread
    // of its own. By default (the tests' fakes) it runs at once. One at a time.
    virtual void run_beside(std::function<Outcome()> work) { finished_ = work(); }
    // The outcome of the work handed to run_beside, once it has ended; taken once.
    [[nodiscard]] virtual std::optional<Outcome> take_finished() { return std::exchange(finished_, std::nullopt); }
    // How far the running install is, from 0 to 1, where it can tell.
    [[nodiscard]] virtual std::optional<float> progress() { return std::nullopt; }

private:
    std::optional<Outcome> finished_;
};

} // namespace kestrune

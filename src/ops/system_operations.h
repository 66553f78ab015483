#pragma once
// The operations the product's buttons and frame cycle run, on the real system.
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "app/operations.h"
#include "ops/install_progress.h"

namespace kestrune {

// Whether the installer's own file is the one built (the failure says why not),
// waiting for its check where that still runs.
using OwnFileVerdict = std::function<Outcome()>;

class SystemOperations final : public Operations {
public:
    // `payload` is the carried program's gzip member. `verdict`, where given, says
    // (waiting for the check where it still runs) whether the installer's own file is
    // the one built: nothing is installed or removed from a damaged download.
    explicit SystemOperations(std::span<const unsigned char> payload, OwnFileVerdict verdict = {})
        : payload_(payload), verdict_(std::move(verdict))
    {
    }
    // Waits for the work beside the frames: a run is never cut off halfway.
    ~SystemOperations() override;
    SystemOperations(const SystemOperations&) = delete;
    SystemOperations& operator=(const SystemOperations&) = delete;

    [[nodiscard]] Outcome perform_install(std::span<const std::string> file_extensions, std::string_view install_dir,
                                          bool over_newer) override;
    [[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                            const std::optional<std::string>& recorded_dir,
                                            std::string_view install_dir) override;
    [[nodiscard]] std::optional<std::string> read_recorded_install_dir() override;
    [[nodiscard]] std::optional<std::string> pick_folder() override;
    [[nodiscard]] std::expected<void, OsError> create_desktop_shortcut(std::string_view install_dir) override;
    [[nodiscard]] std::expected<void, OsError> launch_installed_program(std::string_view install_dir) override;
    void exit_installer() override;
    // Asks without waiting for the processes to end; a caller can poll programs_running against a
    // deadline taken from now_ms.
    void close_programs(std::string_view folder) override;
    [[nodiscard]] unsigned programs_running(std::string_view folder) override;
    [[nodiscard]] std::uint64_t now_ms() override;

    // On a thread of its own: the GUI thread goes on taking the window's messages.
    void run_beside(std::function<Outcome()> work) override;
    [[nodiscard]] std::optional<Outcome> take_finished() override;
    [[nodiscard]] std::optional<float> progress() override;

private:
    [[nodiscard]] Outcome own_file_verdict() const;

    std::span<const unsigned char> payload_;
    OwnFileVerdict verdict_;
    InstallProgress progress_;
    std::mutex finished_mutex_;
    std::optional<Outcome> finished_;
    std::thread worker_;
};

} // namespace kestrune

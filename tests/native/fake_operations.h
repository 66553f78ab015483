#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/operations.h"
#include "app/screen.h"

namespace kestrune {

// Whether the record shows screen S: the tests' shorthand for std::holds_alternative.
template <class S>
[[nodiscard]] bool is(const Screen& screen) noexcept
{
    return std::holds_alternative<S>(screen);
}

} // namespace kestrune

namespace kestrune::testing {

// Records every request of the flow and answers with scripted results.
class FakeOperations final : public Operations {
public:
    // A default Outcome means success: the flow goes on to Completed or Cleaned.
    Outcome install_result{};
    Outcome uninstall_result{};
    // Empty by default: no recorded folder, and a picker that was cancelled.
    std::optional<std::string> recorded_dir;
    std::optional<std::string> picked_folder;

    // Owns copies, because the call passes views of the caller's data, which may change before the
    // test looks.
    struct Uninstall {
        std::vector<std::string> extensions;
        std::optional<std::string> recorded_dir;
        std::string install_dir;
    };

    std::vector<std::string> installs;
    std::vector<std::vector<std::string>> install_extensions;
    std::vector<bool> installs_over_newer; // whether each install was told to replace a newer version
    std::vector<Uninstall> uninstalls;
    std::vector<std::string> shortcuts;
    std::vector<std::string> launches;
    int record_reads = 0;
    int picker_opened = 0;
    int exits = 0;

    Outcome perform_install(std::span<const std::string> file_extensions, std::string_view install_dir,
                            bool over_newer) override
    {
        installs.emplace_back(install_dir);
        installs_over_newer.push_back(over_newer);
        install_extensions.emplace_back(file_extensions.begin(), file_extensions.end());
        return install_result;
    }
    Outcome perform_uninstall(std::span<const std::string> file_extensions, const std::optional<std::string>& recorded,
                              std::string_view install_dir) override
    {
        uninstalls.push_back({{file_extensions.begin(), file_extensions.end()}, recorded, std::string(install_dir)});
        return uninstall_result;
    }
    std::optional<std::string> read_recorded_install_dir() override
    {
        ++record_reads;
        return recorded_dir;
    }
    std::optional<std::string> pick_folder() override
    {
        ++picker_opened;
        return picked_folder;
    }
    std::expected<void, OsError> create_desktop_shortcut(std::string_view install_dir) override
    {
        shortcuts.emplace_back(install_dir);
        return {};
    }
    std::expected<void, OsError> launch_installed_program(std::string_view install_dir) override
    {
        launches.emplace_back(install_dir);
        return {};
    }
    void exit_installer() override { ++exits; }
    // The program's processes, as a test scripts them: each request to close lowers
    // the count by `closes_per_request` (0 for a program that will not close).
    unsigned running = 0;
    unsigned closes_per_request = 1;
    std::vector<std::string> close_requests;
    std::uint64_t clock_ms = 0;
    void close_programs(std::string_view folder) override
    {
        close_requests.emplace_back(folder);
        running -= std::min(running, closes_per_request);
    }
    unsigned programs_running(std::string_view) override { return running; }
    std::uint64_t now_ms() override { return clock_ms; }

    // Work handed to run beside the frames ends at once, unless `hold_work`: then it
    // has not even begun until the test calls finish_held, as a long install would.
    // Work handed over while other work is held is kept too, never put in its place:
    // finish_held runs all of it, so a flow that starts a second run shows as two.
    bool hold_work = false;
    std::optional<float> progress_value;
    void run_beside(std::function<Outcome()> work) override
    {
        if (hold_work) {
            held_.push_back(std::move(work));
            return;
        }
        Operations::run_beside(std::move(work));
    }
    std::optional<float> progress() override { return progress_value; }
    [[nodiscard]] bool holding() const noexcept { return !held_.empty(); }
    [[nodiscard]] std::size_t runs_held() const noexcept { return held_.size(); }
    void finish_held()
    {
        for (auto& work : std::exchange(held_, {})) {
            Operations::run_beside(std::move(work));
        }
    }

private:
    std::vector<std::function<Outcome()>> held_;
};

} // namespace kestrune::testing


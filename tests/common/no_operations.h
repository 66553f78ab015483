#pragma once
// Operations for runs in which nothing is pressed (benchmarks, pictures of screens):
// every call answers as if it did nothing.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/operations.h"

namespace kestrune::testing {

class NoOperations final : public Operations {
public:
    Outcome perform_install(std::span<const std::string>, std::string_view, bool) override { return {}; }
    Outcome perform_uninstall(std::span<const std::string>, const std::optional<std::string>&,
                              std::string_view) override
    {
        return {};
    }
    std::optional<std::string> read_recorded_install_dir() override { return std::nullopt; }
    std::expected<void, OsError> create_desktop_shortcut(std::string_view) override { return {}; }
    std::expected<void, OsError> launch_installed_program(std::string_view) override { return {}; }
    std::optional<std::string> pick_folder() override { return std::nullopt; }
    void exit_installer() override {}
    void close_programs(std::string_view) override {}
    unsigned programs_running(std::string_view) override { return 0; }
    std::uint64_t now_ms() override { return 0; }
};

} // namespace kestrune::testing

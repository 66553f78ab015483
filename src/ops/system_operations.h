#pragma once
// The operations the product's buttons and frame cycle run, on the real system.
#include <span>

#include "app/operations.h"

namespace kestrune {

class SystemOperations final : public Operations {
public:
    // `payload` is the carried program's gzip member.
    explicit SystemOperations(std::span<const unsigned char> payload) noexcept : payload_(payload) {}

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
    void close_programs(std::string_view folder) override;
    [[nodiscard]] unsigned programs_running(std::string_view folder) override;
    [[nodiscard]] std::uint64_t now_ms() override;

private:
    std::span<const unsigned char> payload_;
};

} // namespace kestrune

#pragma once
// The operations the product's buttons and frame cycle run, on the real system.
#include <span>

#include "app/operations.h"

namespace kestrune {

class SystemOperations final : public Operations {
public:
    // `payload` is the carried program's gzip member; `file_extensions` the record's list.
    SystemOperations(std::span<const unsigned char> payload, std::span<const std::string> file_extensions) noexcept
        : payload_(payload), file_extensions_(file_extensions)
    {
    }

    [[nodiscard]] Outcome perform_install(std::string_view install_dir) override;
    [[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                            std::string_view install_dir) override;
    [[nodiscard]] std::optional<std::string> read_recorded_install_dir() override;
    [[nodiscard]] std::optional<std::string> pick_folder() override;
    void create_desktop_shortcut(std::string_view install_dir) override;
    void launch_installed_program(std::string_view install_dir) override;
    void exit_installer() override;

private:
    std::span<const unsigned char> payload_;
    std::span<const std::string> file_extensions_;
};

} // namespace kestrune

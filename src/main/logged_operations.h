#pragma once
// The window run's operations, each told in its log as a silent run tells it in the
// /LOG= file: the folder, and how it ended (the exit code a silent run would give and
// the Spanish message). Everything else is passed on unchanged.
#include <memory>
#include <string>
#include <utility>

#include "app/operations.h"
#include "app/run_options.h"
#include "main/run_log.h"
#include "platform/os_error.h"

namespace kestrune {

class LoggedOperations final : public Operations {
public:
    // Owns the operations it tells of: work still running beside the frames calls back
    // into this object, and is waited for when `inner` goes, before anything here goes.
    LoggedOperations(std::unique_ptr<Operations> inner, RunLog log)
        : log_(std::move(log)), owned_(std::move(inner)), inner_(*owned_)
    {
    }
    ~LoggedOperations() override { owned_.reset(); }

    [[nodiscard]] Outcome perform_install(std::span<const std::string> file_extensions, std::string_view install_dir,
                                          bool over_newer) override
    {
        log_("instalación: carpeta " + std::string(install_dir) + (over_newer ? " (sobre una versión más nueva)" : ""));
        return told("instalación", inner_.perform_install(file_extensions, install_dir, over_newer), false);
    }
    [[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                            const std::optional<std::string>& recorded_dir,
                                            std::string_view install_dir) override
    {
        log_("desinstalación: carpeta " + (recorded_dir ? *recorded_dir : std::string(install_dir)));
        return told("desinstalación", inner_.perform_uninstall(file_extensions, recorded_dir, install_dir), true);
    }
    [[nodiscard]] std::optional<std::string> read_recorded_install_dir() override
    {
        return inner_.read_recorded_install_dir();
    }
    [[nodiscard]] std::expected<void, OsError> create_desktop_shortcut(std::string_view install_dir) override
    {
        return told_os("escritorio", inner_.create_desktop_shortcut(install_dir));
    }
    [[nodiscard]] std::expected<void, OsError> launch_installed_program(std::string_view install_dir) override
    {
        return told_os("abrir app", inner_.launch_installed_program(install_dir));
    }
    [[nodiscard]] std::optional<std::string> pick_folder() override { return inner_.pick_folder(); }
    void exit_installer() override
    {
        log_("ventana: salir");
        inner_.exit_installer();
    }
    void close_programs(std::string_view folder) override
    {
        log_("se pide a KESTRUNE-STUDIO que se cierre: " + std::string(folder));
        inner_.close_programs(folder);
    }
    [[nodiscard]] unsigned programs_running(std::string_view folder) override { return inner_.programs_running(folder); }
    [[nodiscard]] std::uint64_t now_ms() override { return inner_.now_ms(); }
    void run_beside(std::function<Outcome()> work) override { inner_.run_beside(std::move(work)); }
    [[nodiscard]] std::optional<Outcome> take_finished() override { return inner_.take_finished(); }
    [[nodiscard]] std::optional<float> progress() override { return inner_.progress(); }

private:
    Outcome told(const char* step, Outcome outcome, bool uninstall) const
    {
        if (outcome) {
            log_(std::string(step) + ": terminada");
        } else {
            log_(std::string(step) + ": error " + std::to_string(exit_code_for(outcome.error(), uninstall)) + ": " +
                 outcome.error().message);
        }
        return outcome;
    }
    std::expected<void, OsError> told_os(const char* step, std::expected<void, OsError> done) const
    {
        log_(std::string(step) + (done ? ": hecho" : ": error: " + platform::describe(done.error())));
        return done;
    }

    RunLog log_;
    std::unique_ptr<Operations> owned_;
    Operations& inner_;
};

} // namespace kestrune

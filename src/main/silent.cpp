#include "main/silent.h"

#include <cstdio>
#include <string>

#include "app/installer_app.h"
#include "main/run_log.h"
#include "main/self_check.h"
#include "ops/install.h"
#include "ops/install_folder.h"
#include "ops/location.h"
#include "ops/open_program.h"
#include "ops/uninstall.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace kestrune {

namespace {

// A deployment tool may keep only the exit code and standard error (the log's path
// may even have been swallowed by /D=): a failure's reason goes there too.
void tell_caller(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace

int run_silent(const RunOptions& options, std::span<const unsigned char> payload)
{
    const RunLog log(options.log);
    // Before anything is read from the payload or written anywhere.
    if (const SelfCheck check = check_own_file(); check.damaged) {
        const std::string message = std::string(kDamagedInstaller) + " (" + check.detail + ")";
        log("comprobación: " + message);
        tell_caller(message);
        return kExitDamagedInstaller;
    } else if (!check.detail.empty()) {
        log("comprobación: " + check.detail);
    }
    if (is_system_account(platform::process_user_sid().value_or(""))) {
        log(std::string("error ") + std::to_string(kExitSystemAccount) + ": " + kSystemAccountRefused);
        tell_caller(kSystemAccountRefused);
        return kExitSystemAccount;
    }
    const std::vector<std::string> extensions = default_file_extensions();
    const char* const step = options.uninstall ? "desinstalación" : "instalación";
    std::optional<std::string> recorded;
    std::string folder;
    if (options.uninstall) {
        recorded = read_recorded_install_dir();
        log("desinstalación: carpeta " + (recorded ? *recorded : options.folder.value_or("(ninguna registrada)")));
    } else {
        folder = options.folder ? *options.folder : propose_install_dir();
        log("instalación: carpeta " + folder);
        // A /D= that can never name an install folder is a bad argument, refused before
        // anything is touched.
        if (const auto usable = InstallFolder::for_install(folder); options.folder && !usable) {
            const std::string why = failure_text(refused(Step::folder_refused, usable.error()).error());
            log("instalación: error " + std::to_string(kExitBadArguments) + ": " + why);
            tell_caller(why);
            return kExitBadArguments;
        }
    }
    const auto attempt = [&] {
        return options.uninstall ? perform_uninstall(extensions, recorded, options.folder.value_or(""))
                                 : perform_install(folder, payload, extensions, kSetupLockWait,
                                                   options.allow_downgrade ? Downgrade::allowed : Downgrade::refused);
    };
    Outcome outcome = attempt();
    // The program running is never closed unasked: only /CLOSEAPPLICATIONS asks it,
    // as the window's button does, and the run starts again once it is gone.
    if (!outcome && outcome.error().step == Step::program_open && options.close_applications) {
        const std::string running = outcome.error().folder;
        log(std::string(step) + ": " + outcome.error().message);
        log(std::string(step) + ": se pide a KESTRUNE-STUDIO que se cierre");
        if (close_programs_and_wait(running, kCloseApplicationsWaitMs)) {
            log(std::string(step) + ": KESTRUNE-STUDIO se cerró");
            outcome = attempt();
        } else {
            log(std::string(step) + ": KESTRUNE-STUDIO sigue abierto tras " +
                std::to_string(kCloseApplicationsWaitMs / 1000) + " s");
        }
    }
    if (!outcome) {
        const int code = exit_code_for(outcome.error(), options.uninstall);
        log(std::string(step) + ": error " + std::to_string(code) + ": " + outcome.error().message);
        tell_caller(outcome.error().message);
        return code;
    }
    log(std::string(step) + ": terminada");
    return 0;
}

} // namespace kestrune

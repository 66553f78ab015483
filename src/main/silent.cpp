#include "main/silent.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/installer_app.h"
#include "main/self_check.h"
#include "ops/install.h"
#include "ops/install_folder.h"
#include "ops/location.h"
#include "ops/uninstall.h"
#include "platform/files.h"

namespace kestrune {

namespace {

// One timestamped line per step, appended; a log that cannot be written never
// changes the outcome.
class StepLog {
public:
    explicit StepLog(const std::optional<std::string>& path) : path_(path) {}

    void operator()(const std::string& step) const
    {
        if (!path_) {
            return;
        }
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char stamp[32];
        std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u ", static_cast<unsigned>(now.wYear),
                      static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay),
                      static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute),
                      static_cast<unsigned>(now.wSecond));
        (void)platform::append_line(*path_, stamp + step);
    }

private:
    std::optional<std::string> path_;
};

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
    const StepLog log(options.log);
    // Before anything is read from the payload or written anywhere.
    if (const SelfCheck check = check_own_file(); check.damaged) {
        const std::string message = std::string(kDamagedInstaller) + " (" + check.detail + ")";
        log("comprobación: " + message);
        tell_caller(message);
        return kExitDamagedInstaller;
    } else if (!check.detail.empty()) {
        log("comprobación: " + check.detail);
    }
    const std::vector<std::string> extensions = default_file_extensions();
    if (options.uninstall) {
        const std::optional<std::string> recorded = read_recorded_install_dir();
        log("desinstalación: carpeta " + (recorded ? *recorded : options.folder.value_or("(ninguna registrada)")));
        const Outcome outcome = perform_uninstall(extensions, recorded, options.folder.value_or(""));
        if (!outcome) {
            const int code = exit_code_for(outcome.error(), true);
            log("desinstalación: error " + std::to_string(code) + ": " + outcome.error().message);
            tell_caller(outcome.error().message);
            return code;
        }
        log("desinstalación: terminada");
        return 0;
    }
    const std::string folder = options.folder ? *options.folder : propose_install_dir();
    log("instalación: carpeta " + folder);
    // A /D= that can never name an install folder is a bad argument, refused before
    // anything is touched.
    if (const auto usable = InstallFolder::from_text(folder); options.folder && !usable) {
        log("instalación: error: " + usable.error());
        tell_caller(usable.error());
        return kExitBadArguments;
    }
    const Outcome outcome = perform_install(folder, payload, extensions);
    if (!outcome) {
        const int code = exit_code_for(outcome.error(), false);
        log("instalación: error " + std::to_string(code) + ": " + outcome.error().message);
        tell_caller(outcome.error().message);
        return code;
    }
    log("instalación: terminada");
    return 0;
}

} // namespace kestrune

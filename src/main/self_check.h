#pragma once
// The installer's look at its own file before it touches anything: a download that
// arrived damaged or cut short must not become the installed program or its
// uninstaller. The file is checked against the digest the build sealed into it and,
// when it carries an Authenticode signature, with Windows' own verification.
#include <string>
#include <thread>

#include "main/startup_trace.h"

namespace kestrune {

// What the user reads (message box, or the silent log) when the check fails.
inline constexpr const char* kDamagedInstaller =
    "El instalador está dañado o incompleto. Descárguelo de nuevo.";

struct SelfCheck {
    bool damaged = false;
    // Why, for the log and standard error; also set when the check could not be
    // made (then the run goes on).
    std::string detail;
};

[[nodiscard]] SelfCheck check_own_file();

// The check run beside the window's start-up, so it adds nothing to the time
// before the first frame; `result` waits for it.
class SelfCheckInBackground {
public:
    SelfCheckInBackground()
        : thread_([this] {
              startup_mark("own file check begins");
              result_ = check_own_file();
              startup_mark("own file check ends");
          })
    {
    }
    ~SelfCheckInBackground()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    SelfCheckInBackground(const SelfCheckInBackground&) = delete;
    SelfCheckInBackground& operator=(const SelfCheckInBackground&) = delete;

    [[nodiscard]] const SelfCheck& result()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
        return result_;
    }

private:
    SelfCheck result_;
    std::thread thread_;
};

} // namespace kestrune

#pragma once
// The installer's look at its own file before it touches anything: a download that
// arrived damaged or cut short must not become the installed program or its
// uninstaller. The file is checked against the digest the build sealed into it and,
// when it carries an Authenticode signature, with Windows' own verification.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "main/startup_trace.h"
#include "app/outcome.h"
#include "ops/failure_text.h"

namespace kestrune {


struct SelfCheck {
    bool damaged = false;
    // Why, for the log and standard error; also set when the check could not be
    // made (then the run goes on).
    std::string detail;
};

[[nodiscard]] SelfCheck check_own_file();

// The check's verdict as an operation's outcome: a damaged file fails with its reason.
[[nodiscard]] Outcome verdict_of(const SelfCheck& check);

#ifdef KESTRUNE_FAULT_INJECTION
// Test builds only: the window's verdict held back until the file named by
// KESTRUNE_TEST_SELF_CHECK_RELEASE exists, so that a test presses INSTALAR before the
// verdict is known, however quickly the machine reads the file.
void hold_verdict_for_tests();
#endif

// The check run beside the window's start-up and its first frames, so it adds
// nothing to the time before the first frame however large the carried program is;
// an install or uninstall waits for its verdict (`result`), the frames only look
// (`ready`). Any thread may ask.
class SelfCheckInBackground {
public:
    SelfCheckInBackground()
        : thread_([this] {
              startup_mark("own file check begins");
              SelfCheck checked = check_own_file();
              startup_mark("own file check ends");
#ifdef KESTRUNE_FAULT_INJECTION
              hold_verdict_for_tests();
#endif
              {
                  const std::lock_guard lock(mutex_);
                  result_ = std::move(checked);
                  done_ = true;
              }
              ended_.notify_all();
          })
    {
    }
    ~SelfCheckInBackground() { thread_.join(); }
    SelfCheckInBackground(const SelfCheckInBackground&) = delete;
    SelfCheckInBackground& operator=(const SelfCheckInBackground&) = delete;

    // Waits for the verdict.
    [[nodiscard]] SelfCheck result()
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
        return result_;
    }

    // The verdict if the check has ended.
    [[nodiscard]] std::optional<SelfCheck> ready()
    {
        const std::lock_guard lock(mutex_);
        if (!done_) {
            return std::nullopt;
        }
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    SelfCheck result_;
    // Last: it starts once everything it writes exists.
    std::thread thread_;
};

} // namespace kestrune

#pragma once
// One install or uninstall at a time for this user's session. Two runs that touch
// the same folder and records would each take the other's work for the leftovers
// of a killed run; the lock also tells a run that its predecessor died holding it.
#include <expected>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

class SetupLock {
public:
    // Waits up to `milliseconds` for the other run to finish. A run that ended
    // without letting go (killed) leaves the lock to the next one.
    [[nodiscard]] static std::expected<SetupLock, OsError> acquire(unsigned long milliseconds) noexcept;

    SetupLock(SetupLock&&) noexcept = default;
    SetupLock& operator=(SetupLock&&) noexcept = default;
    ~SetupLock();

private:
    explicit SetupLock(UniqueHandle mutex) noexcept : mutex_(std::move(mutex)) {}
    UniqueHandle mutex_;
};

} // namespace kestrune::platform

#include "platform/setup_lock.h"

#include <windows.h>

#include "platform/faults.h"

namespace kestrune::platform {

std::expected<SetupLock, OsError> SetupLock::acquire(unsigned long milliseconds) noexcept
{
    UniqueHandle mutex(KESTRUNE_CALL(nullptr, CreateMutexW, /*security attributes: default*/ nullptr,
                                     /*initially owned*/ FALSE, L"Local\\Quorvel.kestrune_studio.setup"));
    if (!mutex) {
        return last_failure("CreateMutexW");
    }
    switch (WaitForSingleObject(mutex.get(), milliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // its last owner was killed: what it left is ours to finish
        return SetupLock(std::move(mutex));
    case WAIT_TIMEOUT:
        return std::unexpected(OsError{ERROR_TIMEOUT, "WaitForSingleObject"});
    default:
        return last_failure("WaitForSingleObject");
    }
}

SetupLock::~SetupLock()
{
    if (mutex_) {
        ReleaseMutex(mutex_.get());
    }
}

} // namespace kestrune::platform

#pragma once
// A failed system call, as every layer passes it on: the Windows error code and the
// name of the call that failed, so a log line or an error report can say which call
// it was. Portable, so code that only forwards such failures (the payload reader's
// sink) compiles and is tested natively.
#include <cstdint>

namespace kestrune {

struct OsError {
    std::uint32_t code = 0;
    // The Win32 function that failed, or the check of ours that refused its input
    // before any call was made; "" where nobody said.
    const char* call = "";
};

} // namespace kestrune

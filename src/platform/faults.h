#pragma once
// Fault injection for the tests of the Windows layer. Wine cannot make every call
// fail (a full disk, a registry write refused), so test builds can ask any wrapped
// call to fail with a chosen error; the product is built without it, where the
// wrapper is the bare call.
#include <windows.h>

namespace kestrune::platform {

#ifdef KESTRUNE_FAULT_INJECTION
// True when the test asked this call to fail now; the call's error is then the
// thread's last error and injected_error().
[[nodiscard]] bool injected_fault(const char* call) noexcept;
[[nodiscard]] LSTATUS injected_error() noexcept;

// For tests: the `skip`+1-th call of `call` from now fails with `error`.
void inject_fault(const char* call, DWORD error, int skip = 0) noexcept;
// Whether the injected fault has been used, and forgetting it.
[[nodiscard]] bool injected_fault_reached() noexcept;
void clear_injected_fault() noexcept;

// For tests: every wrapped call made so far, and those of one name since the
// tally was last reset.
[[nodiscard]] long wrapped_calls_made() noexcept;
void reset_call_tally() noexcept;
// For tests: a call that is not open to faults (it has no failure to report) counted
// in the tally all the same.
void note_call(const char* call) noexcept;
[[nodiscard]] int calls_since_reset(const char* call) noexcept;

// For tests: once `calls` more wrapped calls have been made, the next one ends the
// process at once with kCrashExitCode, the way a kill would (no clean-up runs).
inline constexpr UINT kCrashExitCode = 99;
void crash_after(long calls) noexcept;
#else
[[nodiscard]] constexpr bool injected_fault(const char*) noexcept
{
    return false;
}
[[nodiscard]] constexpr LSTATUS injected_error() noexcept
{
    return ERROR_SUCCESS;
}
constexpr void note_call(const char*) noexcept {}
#endif

} // namespace kestrune::platform

// A Win32 call whose failure shows in its result `failed`, open to fault injection.
#define KESTRUNE_CALL(failed, name, ...) \
    (::kestrune::platform::injected_fault(#name) ? (failed) : name(__VA_ARGS__))
// The same for the registry calls, which return their error.
#define KESTRUNE_REG_CALL(name, ...) \
    (::kestrune::platform::injected_fault(#name) ? ::kestrune::platform::injected_error() : name(__VA_ARGS__))
// The same for a call the wrapper cannot spell as `name(arguments)`: a function taken
// from a DLL when first needed, or a COM object's method. `name` is what the faults
// know it by, the rest the call itself.
#define KESTRUNE_CALL_AS(failed, name, ...) \
    (::kestrune::platform::injected_fault(#name) ? (failed) : (__VA_ARGS__))

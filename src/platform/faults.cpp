#include "platform/faults.h"

#ifdef KESTRUNE_FAULT_INJECTION
#include <cstring>
#include <iterator>

namespace kestrune::platform {

// Its name in the binary, so the product's checks can tell it never ships there.
extern const char kFaultLayerMarker[];
[[gnu::used]] const char kFaultLayerMarker[] = "kestrune-fault-injection-layer";

namespace {
// Test builds only. Every wrapped Win32 call, anywhere in the process, asks here
// whether to fail: the wrapper is a macro at the call site, which has no owner to
// ask, so the plan a test sets lives beside it for the process.
const char* g_call = nullptr;
DWORD g_error = 0;
int g_skip = 0;
bool g_reached = false;
long g_total = 0;
long g_crash_at = -1;
// Calls by name since the tally's reset: a few dozen names are wrapped, each
// name a literal at its call site (the same text may sit at several addresses).
struct Tally {
    const char* call;
    int count;
};
Tally g_tally[128] = {};
int g_tally_size = 0;

void add_to_tally(const char* call) noexcept
{
    for (int i = 0; i < g_tally_size; ++i) {
        if (std::strcmp(g_tally[i].call, call) == 0) {
            ++g_tally[i].count;
            return;
        }
    }
    if (g_tally_size < static_cast<int>(std::size(g_tally))) {
        g_tally[g_tally_size++] = {call, 1};
    }
}
} // namespace

bool injected_fault(const char* call) noexcept
{
    if (g_crash_at >= 0 && g_total >= g_crash_at) {
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    }
    ++g_total;
    add_to_tally(call);
    if (g_call == nullptr || std::strcmp(call, g_call) != 0) {
        return false;
    }
    if (g_skip > 0) {
        --g_skip;
        return false;
    }
    g_call = nullptr;
    g_reached = true;
    SetLastError(g_error);
    return true;
}

LSTATUS injected_error() noexcept
{
    return static_cast<LSTATUS>(g_error);
}

void inject_fault(const char* call, DWORD error, int skip) noexcept
{
    g_call = call;
    g_error = error;
    g_skip = skip;
    g_reached = false;
}

bool injected_fault_reached() noexcept
{
    return g_reached;
}

void clear_injected_fault() noexcept
{
    g_call = nullptr;
    g_reached = false;
}

long wrapped_calls_made() noexcept
{
    return g_total;
}

void note_call(const char* call) noexcept
{
    add_to_tally(call);
}

void reset_call_tally() noexcept
{
    g_tally_size = 0;
}

int calls_since_reset(const char* call) noexcept
{
    for (int i = 0; i < g_tally_size; ++i) {
        if (std::strcmp(g_tally[i].call, call) == 0) {
            return g_tally[i].count;
        }
    }
    return 0;
}

void crash_after(long calls) noexcept
{
    g_crash_at = g_total + calls;
}

} // namespace kestrune::platform
#endif

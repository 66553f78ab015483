#include "platform/faults.h"

#ifdef KESTRUNE_FAULT_INJECTION
#include <cstring>

namespace kestrune::platform {

namespace {
const char* g_call = nullptr;
DWORD g_error = 0;
int g_skip = 0;
bool g_reached = false;
} // namespace

bool injected_fault(const char* call) noexcept
{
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

} // namespace kestrune::platform
#endif

#pragma once
// Where start-up time goes, for the developer chasing it: built with
// -DKESTRUNE_STARTUP_TRACE=ON, each mark prints the milliseconds since the process was
// created to stderr. In every other build the marks are nothing.
#ifdef KESTRUNE_STARTUP_TRACE
#include <windows.h>

#include <cstdio>
#endif

namespace kestrune {

#ifdef KESTRUNE_STARTUP_TRACE
inline void startup_mark(const char* what) noexcept
{
    FILETIME created;
    FILETIME unused[3];
    FILETIME now;
    GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]);
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    std::fprintf(stderr, "startup %7.1f ms  %s\n", static_cast<double>(ticks(now) - ticks(created)) / 10000.0, what);
    std::fflush(stderr);
}
#else
inline void startup_mark(const char*) noexcept {}
#endif

} // namespace kestrune

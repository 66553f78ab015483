#include "platform/system.h"

#include <windows.h>

namespace kestrune::platform {

std::uint64_t precise_file_time() noexcept
{
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void exit_process(unsigned code) noexcept
{
    ExitProcess(code);
}

} // namespace kestrune::platform

#pragma once
// A function of a Windows DLL looked up at run time: for what a Windows version may
// lack (newer user32 calls) and for DLLs that are not KnownDLLs, which an import
// would first look for beside the installer. The DLL comes from the system folder
// only and stays loaded for the life of the process (looking up in one already
// loaded only counts one more reference to it).
#include <windows.h>

namespace kestrune::platform {

// `F` from `library` (e.g. L"dwmapi.dll"); null when the DLL or the function is absent.
template <typename F>
[[nodiscard]] F system_function(const wchar_t* library, const char* name) noexcept
{
    const HMODULE module = LoadLibraryExW(library, /*reserved*/ nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace kestrune::platform

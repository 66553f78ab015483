// ImGui's Win32 backend calls three dwmapi functions, for alpha compositing, which
// the installer never turns on. dwmapi.dll is not a KnownDLL: imported, it would be
// looked for beside the installer first. These definitions take the import's place
// and take the functions from the system folder if they are ever called.
#include <windows.h>
#include <dwmapi.h>

#include "platform/system_library.h"

namespace {

template <typename F>
F find(const char* name) noexcept
{
    return kestrune::platform::system_function<F>(L"dwmapi.dll", name);
}

} // namespace

extern "C" HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled)
{
    const auto f = find<decltype(&DwmIsCompositionEnabled)>("DwmIsCompositionEnabled");
    return f != nullptr ? f(enabled) : E_NOTIMPL;
}

extern "C" HRESULT WINAPI DwmGetColorizationColor(DWORD* colour, BOOL* opaque_blend)
{
    const auto f = find<decltype(&DwmGetColorizationColor)>("DwmGetColorizationColor");
    return f != nullptr ? f(colour, opaque_blend) : E_NOTIMPL;
}

extern "C" HRESULT WINAPI DwmEnableBlurBehindWindow(HWND window, const DWM_BLURBEHIND* blur)
{
    const auto f = find<decltype(&DwmEnableBlurBehindWindow)>("DwmEnableBlurBehindWindow");
    return f != nullptr ? f(window, blur) : E_NOTIMPL;
}

// Tells every top-level window that a system setting changed, as Windows does when
// the user switches between light and dark apps: WM_SETTINGCHANGE with the section
// "ImmersiveColorSet". For the end-to-end test of the installer following its theme.
#include <windows.h>

int wmain()
{
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                                             reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000,
                                             &result);
    return sent != 0 ? 0 : 1;
}

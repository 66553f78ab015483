#pragma once
// Our Dear ImGui configuration, used by every build of the library.

// The folder button's symbol (U+1F4C1) lies beyond the Basic Multilingual Plane.
#define IMGUI_USE_WCHAR32
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS

// No gamepad navigation (the keyboard's is on): the Win32 backend then loads no XInput
// library (and with it HID and SetupAPI) while the window's first frame waits.
#define IMGUI_IMPL_WIN32_DISABLE_GAMEPAD

#pragma once
// Our Dear ImGui configuration, used by every build of the library.

// The folder button's symbol (U+1F4C1) lies beyond the Basic Multilingual Plane.
#define IMGUI_USE_WCHAR32
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS

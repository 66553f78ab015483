#pragma once
// The installer's own two widgets. Both reserve their rectangle at the current
// cursor of the ImGui window they are called in and keep no state of their own.
// Sizes are in points (ui/scale.h).
#include "imgui.h"

namespace kestrune {

// A title centred across the whole available width, with a drop shadow and a
// one-point black outline; reserves available width x (size + 15).
void outlined_label(const char* text, float size, ImU32 colour);

// A fixed-size rounded button (200 x 48 primary, 160 x 48 otherwise); returns
// whether it was activated this frame, by mouse or keyboard.
[[nodiscard]] bool rounded_button(const char* text, float size, bool primary);

// Paints text of `size` points whose laid-out block is centred on `centre` (pixels);
// line breaks start new lines. The face is the one baked for `size` unless given.
void paint_text_centred(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour, const char* text,
                        ImFont* face = nullptr);

inline constexpr float kLabelExtraHeight = 15.0f;
inline constexpr ImVec2 kPrimaryButtonSize{200.0f, 48.0f};
inline constexpr ImVec2 kButtonSize{160.0f, 48.0f};

} // namespace kestrune

#pragma once
// The installer's own two widgets. Both reserve their rectangle at the current
// cursor of the ImGui window they are called in, keep no state of their own and
// tell the frame's accessibility record what they are.
// Sizes are in points (ui/scale.h).
#include <string_view>

#include "imgui.h"
#include "ui/access.h"

namespace kestrune {

// A title centred across the whole available width, with a drop shadow and a
// one-point black outline; each of its lines is centred on its own. Reserves
// available width x label_height(text, size).
// What a reader is told of a label: a text; an alert, announced at once (the Error
// message); or nothing, where another item already says it (the percentage the
// progress bar carries as its value).
enum class Voice { text, alert, none };
void outlined_label(AccessRecorder& access, const char* text, float size, ImU32 colour, Voice voice = Voice::text);

// The height an outlined label reserves, in points: size + 15 for one line, and one
// line of the face more for each further line.
[[nodiscard]] float label_height(const char* text, float size);

// The width of one line of text at `size` points, in points, as the labels draw it.
[[nodiscard]] float text_width(std::string_view text, float size);

// A fixed-size rounded button (200 x 48 primary, 160 x 48 otherwise); returns
// whether it was activated this frame, by mouse or keyboard.
[[nodiscard]] bool rounded_button(AccessRecorder& access, const char* text, float size, bool primary);

// Paints text of `size` points whose laid-out block is centred on `centre` (pixels);
// line breaks start new lines. The face is the one baked for `size` unless given.
void paint_text_centred(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour, const char* text,
                        ImFont* face = nullptr);

inline constexpr float kLabelExtraHeight = 15.0f;
inline constexpr ImVec2 kPrimaryButtonSize{200.0f, 48.0f};
inline constexpr ImVec2 kButtonSize{160.0f, 48.0f};

} // namespace kestrune

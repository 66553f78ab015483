#pragma once
// What a screen reader is told about the installer: every widget a frame laid out
// (its role, name, value, rectangle and state), recorded as the widgets are
// submitted, so the tree a reader walks is exactly the last frame shown. Also the
// reader's requests (press this button, focus that widget), honoured in the next
// frame, and the changes between two frames that readers announce.
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"

namespace kestrune {

enum class AccessRole { text, button, field };

struct AccessItem {
    AccessRole role = AccessRole::text;
    std::string name;
    std::string value;   // the field's text
    ImVec2 min;          // client pixels
    ImVec2 max;
    ImGuiID id = 0;      // 0 for text, which takes no focus
    bool focused = false;
    bool alert = false;  // a message the user must hear at once (the Error screen's)
};

struct AccessTree {
    std::vector<AccessItem> items;
    // The index of the focused widget, or -1.
    [[nodiscard]] int focused() const noexcept;
    // The screen's title: its first text.
    [[nodiscard]] std::string title() const;
};

// Recording, by the widgets of one frame, on the ImGui item just submitted.
void access_begin_frame();
void access_text(std::string_view text);
void access_alert_text(std::string_view text);
void access_button(std::string_view name, ImGuiID id);
void access_field(std::string_view name, std::string_view value, ImGuiID id);
// The frame's finished record.
[[nodiscard]] AccessTree access_end_frame();

// The first widget of the next frame takes the keyboard focus (a new screen).
void access_focus_first();

// A reader's requests, taken by the next frame.
void access_request_press(ImGuiID id);
void access_request_focus(ImGuiID id);
// Whether a reader asked this button to be pressed; asked once, answered once.
[[nodiscard]] bool access_take_press(ImGuiID id);

// Whether the keys that press a focused widget were pressed this frame for the item
// `id`, which has the keyboard focus and is not being edited: Return, keypad Enter
// and (for `space_too`) Space. ImGui acts on them only once its navigation keys have
// been used; a user who starts the installer and presses Return on the button a
// reader announces as focused expects it to act from the first frame. Pressing
// them counts as keyboard use: the focus ring shows from then on.
[[nodiscard]] bool keyboard_pressed(ImGuiID id, bool space_too = true);

// Whether Escape was pressed this frame with no widget being edited (a field being
// edited takes Escape for itself first).
[[nodiscard]] bool escape_pressed();

// The keyboard cues setting of the system: focus rings always, not only once the
// keyboard has been used.
void set_keyboard_cues_always(bool always) noexcept;
// Whether the focused widget shows its focus ring now (Windows' convention: after
// keyboard navigation, until the mouse is used; always with the setting on).
[[nodiscard]] bool focus_ring_visible() noexcept;

// The system's high-contrast mode: the backdrop becomes opaque black and every
// widget gets a white edge (set before apply_style).
void set_high_contrast(bool on) noexcept;
[[nodiscard]] bool high_contrast() noexcept;

// What a reader announces between two frames shown one after the other.
struct AccessChange {
    enum class Kind {
        screen, // a new screen: its title (the index of its first text)
        focus,  // the keyboard focus moved to the widget at `index`
        alert,  // a new screen whose first text is an alert (the Error message)
    };
    Kind kind;
    int index;
    bool operator==(const AccessChange&) const = default;
};
[[nodiscard]] std::vector<AccessChange> access_changes(const AccessTree& before, const AccessTree& after);

} // namespace kestrune

#pragma once
// What a screen reader is told about the installer: every widget a frame laid out
// (its role, name, value, rectangle and state), recorded as the widgets are
// submitted, so the tree a reader walks is exactly the last frame shown. Also the
// reader's requests (press this button, focus that widget), honoured in the next
// frame, and the changes between two frames that readers announce.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"
#include "ui/gui_state.h"

namespace kestrune {

enum class AccessRole { text, button, field, progress };

struct AccessItem {
    AccessRole role = AccessRole::text;
    std::string name;
    std::string value;   // the field's text, the progress bar's "N %"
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

// The record of one frame, written by its widgets as they are submitted, and the
// requests a reader made since the last frame, which the next frame honours. One
// recorder belongs to one window; the frame is handed it, and the window's
// accessible object passes a reader's requests to it.
class AccessRecorder {
public:
    // The frame about to be drawn shows screen number `screen`: a new screen gives the
    // keyboard focus to its first widget.
    void begin_frame(std::size_t screen);
    // Recording, on the ImGui item just submitted.
    void text(std::string_view text);
    void alert_text(std::string_view text);
    void button(std::string_view name, ImGuiID id);
    void field(std::string_view name, std::string_view value, ImGuiID id);
    // A bar that shows how far a run is, `value` its percentage ("42 %"); it takes no focus.
    void progress(std::string_view name, std::string_view value);
    // The frame's finished record.
    [[nodiscard]] AccessTree end_frame();

    // A reader's requests, taken by the next frame.
    void request_press(ImGuiID id) noexcept { press_ = id; }
    void request_focus(ImGuiID id) noexcept { focus_ = id; }
    // Whether a reader asked this button to be pressed; asked once, answered once.
    [[nodiscard]] bool take_press(ImGuiID id) noexcept;

    // Whether the keys that press a focused widget were pressed this frame for the
    // item `id`, which has the keyboard focus and is not being edited: Return, keypad
    // Enter and (for `space_too`) Space. ImGui acts on them only once its navigation
    // keys have been used; a user who starts the installer and presses Return on the
    // button a reader announces as focused expects it to act from the first frame.
    // Pressing them counts as keyboard use: the focus ring shows from then on.
    [[nodiscard]] bool keyboard_pressed(ImGuiID id, bool space_too = true);

private:
    void record(AccessRole role, std::string_view name, std::string_view value, ImGuiID id);

    AccessTree frame_;
    std::size_t screen_ = static_cast<std::size_t>(-1);
    bool focus_first_ = false;
    ImGuiID press_ = 0;
    ImGuiID focus_ = 0;
    // A key pressed a widget: the widget focused next keeps the focus ring, as after
    // any keyboard navigation (ImGui hides it when the focus is set from code).
    bool keyboard_cue_ = false;
};

// Whether the focused widget shows its focus ring now (Windows' convention: after
// keyboard navigation, until the mouse is used; always with the cues setting on).
[[nodiscard]] bool focus_ring_visible() noexcept;

// The current ImGui context's settings (ui/gui_state.h); none set without a state.
[[nodiscard]] AccessSettings access_settings() noexcept;

// Whether Escape was pressed this frame with no widget being edited (a field being
// edited takes Escape for itself first).
[[nodiscard]] bool escape_pressed();

// What a reader announces between two frames shown one after the other.
struct AccessChange {
    enum class Kind {
        screen, // a new screen: its title (the index of its first text)
        focus,  // the keyboard focus moved to the widget at `index`
        alert,  // a new screen whose first text is an alert (the Error message)
        value,  // on the same screen, the progress bar at `index` shows another value
    };
    Kind kind;
    int index;
    bool operator==(const AccessChange&) const = default;
};
[[nodiscard]] std::vector<AccessChange> access_changes(const AccessTree& before, const AccessTree& after);

} // namespace kestrune

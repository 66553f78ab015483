#pragma once
// The installer's one top-level window: its class, its procedure and the display
// scale it is on.
#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "ui/gui_state.h"

namespace kestrune {

class AccessibleWindow;

// The window's title, also the name a screen reader gives its client area.
inline constexpr wchar_t kWindowTitle[] = L"INSTALADOR OFICIAL KESTRUNE-STUDIO";

class MainWindow {
public:
    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    // The window, then its class.
    ~MainWindow();

    // Registers the class and creates the window, hidden, at the system's default
    // size and position; the failing call and the system's text otherwise.
    [[nodiscard]] std::expected<void, std::string> create();

    [[nodiscard]] HWND handle() const noexcept { return hwnd_; }

    // The display's scale for the window: 1 at 96 DPI.
    [[nodiscard]] float scale() const;

    // The new scale once the window has moved to a display of another scale, once.
    [[nodiscard]] std::optional<float> take_scale_change() noexcept;

    // Whether the user has changed the light or dark setting for apps since the
    // last call.
    [[nodiscard]] bool take_theme_change() noexcept;

    // Whether the system's high-contrast or keyboard-cue setting changed since the
    // last call.
    [[nodiscard]] bool take_accessibility_change() noexcept;

    // Whether the system asked for the window's pixels again (WM_PAINT: uncovered,
    // restored, resized) since the last call.
    [[nodiscard]] bool take_exposed() noexcept;

    // Who answers screen readers for the window (none: WM_GETOBJECT gets the default).
    void set_accessible(AccessibleWindow* accessible) noexcept;

    // Whether closing the window (its caption's button, Alt+F4) ends the run. Not
    // while an install or uninstall runs beside the frames: it would be cut off halfway.
    void set_closable(bool closable) noexcept { closable_ = closable; }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
    bool registered_ = false;
    // Set when the window has moved to a display of another scale; taken by the loop
    // between frames, since the fonts cannot change inside one.
    float pending_scale_ = 0.0f;
    // Set when the system says its colour settings changed (light or dark apps among them).
    bool theme_changed_ = false;
    // Set when the high-contrast or keyboard-cue setting changed.
    bool accessibility_changed_ = false;
    // Set by WM_PAINT; the next frame is presented whole.
    bool exposed_ = false;
    AccessibleWindow* accessible_ = nullptr;
    bool closable_ = true;
};

// The scale a new window is expected to open at: the system's DPI, which is the
// primary display's, where a window made with the default position appears.
[[nodiscard]] float expected_scale();

// The high-contrast and keyboard-cue settings, read now.
[[nodiscard]] AccessSettings read_accessibility_settings();

// A message box of the system's own, for what must be read before anything else.
void show_message_box(const std::string& text, UINT icon);

// Delivers the queued messages; false once the window has asked to end the loop.
[[nodiscard]] bool pump_messages();

} // namespace kestrune

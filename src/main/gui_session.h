#pragma once
// ImGui's context for the run and its Win32 input backend on the window.
#include <windows.h>

#include <expected>
#include <string>

#include "imgui.h"
#include "ui/fonts.h"
#include "ui/gui_state.h"

namespace kestrune {

class GuiSession {
public:
    GuiSession() = default;
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;
    // The input backend, then the context.
    ~GuiSession();

    // The context (nothing of a run saved, keyboard navigation on) with its state
    // (`access` settings, characters of other scripts looked for in `fonts`), the
    // input backend, and the fonts and style for the display's `scale` and the
    // `theme`: `baked` as the fonts when given (baked for `scale`), else baked here.
    [[nodiscard]] std::expected<void, std::string> create(HWND hwnd, float scale, Theme theme, FontAtlasPtr baked,
                                                          AccessSettings access, FontFiles fonts);

    // Input for a new frame, then ImGui's NewFrame.
    void new_frame();

    [[nodiscard]] GuiState& state() noexcept { return state_; }

private:
    GuiState state_;
    ImGuiContext* context_ = nullptr;
    bool win32_ = false;
};

} // namespace kestrune

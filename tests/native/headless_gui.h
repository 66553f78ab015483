#pragma once
// Drives the installer's frame cycle without a window or renderer: an ImGui context
// with a built font atlas, injected mouse events, and the rectangles and labels of
// every item submitted in the last frame (through ImGui's test-engine hooks).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/installer_app.h"
#include "imgui.h"
#include "ui/access.h"
#include "ui/gui_state.h"

namespace kestrune::testing {

struct ItemRect {
    ImVec2 min;
    ImVec2 max;
    [[nodiscard]] ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    [[nodiscard]] ImVec2 size() const { return {max.x - min.x, max.y - min.y}; }
};

class HeadlessGui {
public:
    // `scale` is the display scale the installer draws at (1.5 at 144 DPI).
    explicit HeadlessGui(ImVec2 display = {1920.0f, 1080.0f}, float scale = 1.0f);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // Runs one frame of the installer.
    void frame(InstallerApp& app, Operations& ops);

    // Moves the pointer onto the labelled item of the last frame and presses and
    // releases the primary button over the next frames; returns after the frame in
    // which the release was delivered (the frame in which the click is reported).
    // Fails the test when no such item was drawn.
    void click(InstallerApp& app, Operations& ops, const std::string& label);

    void type_text(InstallerApp& app, Operations& ops, const std::string& utf8);
    void press_key(InstallerApp& app, Operations& ops, ImGuiKey key);

    [[nodiscard]] bool drew(const std::string& label) const;
    [[nodiscard]] std::optional<ItemRect> rect_of(const std::string& label) const;
    // The labels of every item of the last frame, in the order they were submitted.
    [[nodiscard]] std::vector<std::string> labels() const;

    // What the frames record for screen readers, and the context's own state.
    [[nodiscard]] AccessRecorder& access() noexcept { return access_; }
    [[nodiscard]] GuiState& state() noexcept { return state_; }

private:
    GuiState state_;
    AccessRecorder access_;
    ImGuiContext* context_ = nullptr;
};

} // namespace kestrune::testing

/*
 * Runs installer frames on an ImGui context that has no window, and keeps the items of the last
 * one so that tests can find them by label. Each frame empties the registry, lets the app update
 * and draw between NewFrame and Render, then moves the collected items into g_last. Lookups and
 * clicks read g_last, so a frame has to run first. It is shared by all instances, and constructing
 * another one clears it.
 */
#include "headless_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

#include "item_registry.h"
#include "ui/fonts.h"
#include "ui/frame.h"

namespace kestrune::testing {
namespace {
// Items of the last finished frame.
FrameItems g_last;
} // namespace
} // namespace kestrune::testing

namespace kestrune::testing {

HeadlessGui::HeadlessGui(ImVec2 display, float scale)
{
    context_ = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one is selected
    // explicitly.
    ImGui::SetCurrentContext(context_);
    attach_gui_state(state_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The installer's own style and faces, so text is measured as the product measures it.
    prepare_gui_resources(scale);
    io.Fonts->SetTexID(ImTextureID{});
    context_->TestEngineHookItems = true;
    building_items() = {};
    g_last = {};
}

HeadlessGui::~HeadlessGui()
{
    // state_ is destroyed after this body, so it outlives the context it was attached to.
    ImGui::DestroyContext(context_);
}

void HeadlessGui::frame(InstallerApp& app, Operations& ops)
{
    ImGui::SetCurrentContext(context_);
    building_items() = {};
    // Input has to be settled before NewFrame, which consumes it.
    limit_input_step(ImGui::GetIO());
    ImGui::NewFrame();
    app.update(ops, [this](InstallerApp& drawn) { return draw_frame(drawn, access_); });
    ImGui::Render();
    g_last = std::move(building_items());
    building_items() = {};
}

bool HeadlessGui::drew(const std::string& label) const
{
    return rect_of(label).has_value();
}

std::optional<ItemRect> HeadlessGui::rect_of(const std::string& label) const
{
    for (const auto& [id, text] : g_last.labels) {
        if (text == label) {
            const auto found = g_last.rects.find(id);
            if (found != g_last.rects.end()) {
                return ItemRect{found->second.Min, found->second.Max};
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> HeadlessGui::labels() const
{
    std::vector<std::string> texts;
    for (const auto& [id, text] : g_last.labels) {
        texts.push_back(text);
    }
    return texts;
}

void HeadlessGui::click(InstallerApp& app, Operations& ops, const std::string& label)
{
    const auto rect = rect_of(label);
    ASSERT_TRUE(rect.has_value()) << "no item labelled \"" << label << "\" in the last frame";
    ImGuiIO& io = ImGui::GetIO();
    // The position is taken once, so the item must stay under this point for all three frames: a
    // rectangle from (100, 40) to (300, 80) is clicked at (200, 60).
    io.AddMousePosEvent(rect->centre().x, rect->centre().y);
    frame(app, ops);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame(app, ops);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame(app, ops);
}

void HeadlessGui::type_text(InstallerApp& app, Operations& ops, const std::string& utf8)
{
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
    frame(app, ops);
}

void HeadlessGui::press_key(InstallerApp& app, Operations& ops, ImGuiKey key)
{
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(key, true);
    frame(app, ops);
    io.AddKeyEvent(key, false);
    frame(app, ops);
}

} // namespace kestrune::testing

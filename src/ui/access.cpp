#include "ui/access.h"

#include <algorithm>

#include "imgui_internal.h"

namespace kestrune {

namespace {

AccessTree g_frame;
bool g_focus_first = false;
ImGuiID g_press = 0;
ImGuiID g_focus = 0;
bool g_cues_always = false;
bool g_high_contrast = false;
// A key pressed a widget: the widget focused next keeps the focus ring, as after any
// keyboard navigation (ImGui hides it when the focus is set from code).
bool g_keyboard_cue = false;

// Wrapped lines read as one text.
std::string spoken(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

void record(AccessRole role, std::string_view name, std::string_view value, ImGuiID id)
{
    const ImGuiContext& g = *GImGui;
    AccessItem item;
    item.role = role;
    item.name = spoken(name);
    item.value = std::string(value);
    item.min = g.LastItemData.Rect.Min;
    item.max = g.LastItemData.Rect.Max;
    item.id = id;
    if (id != 0) {
        if (g_focus_first || g_focus == id) {
            ImGui::SetFocusID(id, g.CurrentWindow);
            if (g_keyboard_cue) {
                GImGui->NavDisableHighlight = false;
                g_keyboard_cue = false;
            }
            g_focus_first = false;
            g_focus = 0;
        }
        item.focused = g.NavId == id && g.NavWindow == g.CurrentWindow;
    }
    g_frame.items.push_back(std::move(item));
}

// The index of the tree's first text (the screen's title), or -1.
int first_text(const AccessTree& tree) noexcept
{
    for (std::size_t i = 0; i < tree.items.size(); ++i) {
        if (tree.items[i].role == AccessRole::text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int AccessTree::focused() const noexcept
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].focused) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string AccessTree::title() const
{
    const int at = first_text(*this);
    return at >= 0 ? items[static_cast<std::size_t>(at)].name : std::string();
}

void access_begin_frame()
{
    g_frame.items.clear();
    // Escape takes ImGui's focus away; the keyboard must always have somewhere to be.
    if (GImGui->NavId == 0) {
        g_focus_first = true;
    }
}

bool keyboard_pressed(ImGuiID id, bool space_too)
{
    ImGuiContext& g = *GImGui;
    // Not while the widget is being edited, unless this very key just started the
    // edit (ImGui's own navigation does that for a field once the keyboard was used).
    const bool idle = g.ActiveId == 0 || (g.ActiveId == id && g.ActiveIdIsJustActivated);
    if (id == 0 || g.NavId != id || g.NavWindow != g.CurrentWindow || !idle) {
        return false;
    }
    const bool pressed = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                         (space_too && ImGui::IsKeyPressed(ImGuiKey_Space, false));
    if (pressed) {
        g.NavDisableHighlight = false;
        g_keyboard_cue = true;
    }
    return pressed;
}

bool escape_pressed()
{
    return ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !ImGui::IsAnyItemActive();
}

void access_text(std::string_view text)
{
    if (text.empty()) {
        return;
    }
    record(AccessRole::text, text, {}, 0);
}

void access_alert_text(std::string_view text)
{
    if (text.empty()) {
        return;
    }
    record(AccessRole::text, text, {}, 0);
    g_frame.items.back().alert = true;
}

void access_button(std::string_view name, ImGuiID id)
{
    record(AccessRole::button, name, {}, id);
}

void access_field(std::string_view name, std::string_view value, ImGuiID id)
{
    record(AccessRole::field, name, value, id);
}

AccessTree access_end_frame()
{
    // A press asked for a button this frame did not draw is dropped.
    g_press = 0;
    return g_frame;
}

void access_focus_first()
{
    g_focus_first = true;
}

void access_request_press(ImGuiID id)
{
    g_press = id;
}

void access_request_focus(ImGuiID id)
{
    g_focus = id;
}

bool access_take_press(ImGuiID id)
{
    if (id == 0 || g_press != id) {
        return false;
    }
    g_press = 0;
    return true;
}

void set_keyboard_cues_always(bool always) noexcept
{
    g_cues_always = always;
}

void set_high_contrast(bool on) noexcept
{
    g_high_contrast = on;
}

bool high_contrast() noexcept
{
    return g_high_contrast;
}

bool focus_ring_visible() noexcept
{
    return g_cues_always || !GImGui->NavDisableHighlight;
}

std::vector<AccessChange> access_changes(const AccessTree& before, const AccessTree& after)
{
    std::vector<AccessChange> changes;
    const int title = first_text(after);
    const bool new_screen = before.title() != after.title() ||
                            (before.items.empty() != after.items.empty());
    if (new_screen && title >= 0) {
        const bool alert = after.items[static_cast<std::size_t>(title)].alert;
        changes.push_back({alert ? AccessChange::Kind::alert : AccessChange::Kind::screen, title});
    }
    const int focus = after.focused();
    const int was = before.focused();
    if (focus >= 0 && (new_screen || was < 0 || before.items[static_cast<std::size_t>(was)].id != after.items[static_cast<std::size_t>(focus)].id)) {
        changes.push_back({AccessChange::Kind::focus, focus});
    }
    return changes;
}

} // namespace kestrune

/*
 * Builds a per-frame list of what the widgets show, feeds a reader's requests back into ImGui, and
 * works out what changed between two such lists. A frame starts with begin_frame, each widget then
 * appends one item through record, and end_frame hands out a copy of the list. Requests wait in
 * press_ and focus_, where 0 means none: take_press consumes the first while widgets are
 * submitted, record the second. Focus itself lives in ImGui's context, which record both sets and
 * reads.
 */
#include "ui/access.h"

#include <algorithm>

#include "imgui_internal.h"
#include "ui/gui_state.h"

namespace kestrune {

namespace {

// Wrapped lines read as one text.
std::string spoken(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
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

// Gives an empty string when the tree holds no text.
std::string AccessTree::title() const
{
    const int at = first_text(*this);
    return at >= 0 ? items[static_cast<std::size_t>(at)].name : std::string();
}

void AccessRecorder::record(AccessRole role, std::string_view name, std::string_view value, ImGuiID id)
{
    // The rectangle comes from ImGui's last submitted item, so this must run before another item
    // is submitted.
    const ImGuiContext& g = *GImGui;
    AccessItem item;
    item.role = role;
    item.name = spoken(name);
    item.value = std::string(value);
    item.min = g.LastItemData.Rect.Min;
    item.max = g.LastItemData.Rect.Max;
    item.id = id;
    if (id != 0) {
        // The first item with an id takes a pending first focus, and that clears a reader's
        // request too. Items with id 0 never get here, so the idle focus_ value of 0 cannot match
        // one.
        if (focus_first_ || focus_ == id) {
            ImGui::SetFocusID(id, g.CurrentWindow);
            // Must follow SetFocusID, which hides the highlight when focus is set from code. The
            // cue is spent on one focus change.
            if (keyboard_cue_) {
                GImGui->NavDisableHighlight = false;
                keyboard_cue_ = false;
            }
            focus_first_ = false;
            focus_ = 0;
        }
        // Read after the focus may have moved above, so a widget focused in this frame is already
        // reported as focused in it.
        item.focused = g.NavId == id && g.NavWindow == g.CurrentWindow;
    }
    frame_.items.push_back(std::move(item));
}

void AccessRecorder::progress(std::string_view name, std::string_view value)
{
    record(AccessRole::progress, name, value, 0);
}

void AccessRecorder::begin_frame(std::size_t screen)
{
    frame_.items.clear();
    // screen_ starts at the largest size_t, so the first frame counts as a new screen.
    if (screen != screen_) {
        screen_ = screen;
        focus_first_ = true;
    }
    // Escape takes ImGui's focus away; the keyboard must always have somewhere to be.
    if (GImGui->NavId == 0) {
        focus_first_ = true;
    }
}

bool AccessRecorder::keyboard_pressed(ImGuiID id, bool space_too)
{
    ImGuiContext& g = *GImGui;
    // Not while the widget is being edited, unless this very key just started the
    // edit (ImGui's own navigation does that for a field once the keyboard was used).
    const bool idle = g.ActiveId == 0 || (g.ActiveId == id && g.ActiveIdIsJustActivated);
    if (id == 0 || g.NavId != id || g.NavWindow != g.CurrentWindow || !idle) {
        return false;
    }
    // The false argument ignores key repeat: holding Return presses once.
    const bool pressed = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
                         (space_too && ImGui::IsKeyPressed(ImGuiKey_Space, false));
    if (pressed) {
        // Shows the ring now; the cue carries it over to the next widget that record focuses, such
        // as the first one of the screen this press opens.
        g.NavDisableHighlight = false;
        keyboard_cue_ = true;
    }
    return pressed;
}

bool escape_pressed()
{
    return ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !ImGui::IsAnyItemActive();
}

void AccessRecorder::text(std::string_view text)
{
    // An empty text leaves no item, so it cannot become the screen's title.
    if (text.empty()) {
        return;
    }
    record(AccessRole::text, text, {}, 0);
}

void AccessRecorder::alert_text(std::string_view text)
{
    if (text.empty()) {
        return;
    }
    record(AccessRole::text, text, {}, 0);
    // record always appends, so the last item is the one just written.
    frame_.items.back().alert = true;
}

void AccessRecorder::button(std::string_view name, ImGuiID id)
{
    record(AccessRole::button, name, {}, id);
}

void AccessRecorder::field(std::string_view name, std::string_view value, ImGuiID id)
{
    record(AccessRole::field, name, value, id);
}

AccessTree AccessRecorder::end_frame()
{
    // A press asked for a button this frame did not draw is dropped.
    press_ = 0;
    // Returns a copy; the recorder keeps its own items until begin_frame clears them.
    return frame_;
}

bool AccessRecorder::take_press(ImGuiID id) noexcept
{
    if (id == 0 || press_ != id) {
        return false;
    }
    press_ = 0;
    return true;
}

AccessSettings access_settings() noexcept
{
    const GuiState* state = current_gui_state();
    return state != nullptr ? state->access : AccessSettings{};
}

bool focus_ring_visible() noexcept
{
    return access_settings().cues_always || !GImGui->NavDisableHighlight;
}

// Changes come out in a fixed order: the title, or else the bars, then the focus.
std::vector<AccessChange> access_changes(const AccessTree& before, const AccessTree& after)
{
    std::vector<AccessChange> changes;
    const int title = first_text(after);
    // The emptiness test catches a tree going from no items to buttons alone, where both titles
    // are empty strings and compare equal.
    const bool new_screen = before.title() != after.title() ||
                            (before.items.empty() != after.items.empty());
    if (new_screen && title >= 0) {
        const bool alert = after.items[static_cast<std::size_t>(title)].alert;
        changes.push_back({alert ? AccessChange::Kind::alert : AccessChange::Kind::screen, title});
    }
    // A bar that appears on the screen it belongs to is news too: it was not there.
    for (std::size_t i = 0; !new_screen && i < after.items.size(); ++i) {
        const AccessItem& bar = after.items[i];
        if (bar.role != AccessRole::progress) {
            continue;
        }
        // Bars are matched by name, not position. One going from "40 %" to "41 %" gives a value
        // change, one still at "40 %" gives none.
        const auto was = std::find_if(before.items.begin(), before.items.end(), [&](const AccessItem& item) {
            return item.role == AccessRole::progress && item.name == bar.name;
        });
        if (was == before.items.end() || was->value != bar.value) {
            changes.push_back({AccessChange::Kind::value, static_cast<int>(i)});
        }
    }
    const int focus = after.focused();
    const int was = before.focused();
    // Widgets are compared by id, so one that only moved to another index is not announced again.
    // A new screen announces its focus even when the id is the same.
    if (focus >= 0 && (new_screen || was < 0 || before.items[static_cast<std::size_t>(was)].id != after.items[static_cast<std::size_t>(focus)].id)) {
        changes.push_back({AccessChange::Kind::focus, focus});
    }
    return changes;
}

} // namespace kestrune

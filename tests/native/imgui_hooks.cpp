// ImGui's test-engine hooks for the headless library: they record every item's
// rectangle and label so tests can find and click widgets by their text.
#include "item_registry.h"

namespace kestrune::testing {

FrameItems& building_items()
{
    static FrameItems items;
    return items;
}

} // namespace kestrune::testing

void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*)
{
    kestrune::testing::building_items().rects[id] = bb;
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags)
{
    if (label != nullptr) {
        kestrune::testing::building_items().labels.emplace_back(id, label);
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID)
{
    return nullptr;
}

#pragma once
// Items that ImGui's test-engine hooks report while a frame is built.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

namespace kestrune::testing {

struct FrameItems {
    std::unordered_map<ImGuiID, ImRect> rects;
    std::vector<std::pair<ImGuiID, std::string>> labels;
};

// The frame being built; the hooks write here.
FrameItems& building_items();

} // namespace kestrune::testing

#pragma once
// The background's discs as shapes, for a renderer that paints circles itself.
#include <vector>

#include "imgui.h"

namespace kestrune {

// One circle of the background as a shape: what ImGui's AddCircleFilled (stroke 0)
// or AddCircle (an outline of that stroke) would be asked to draw, in the list's
// coordinates, the colour in ImGui's order (premultiplied).
struct DiscShape {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float stroke = 0.0f;
    ImU32 colour = 0;
};

// A renderer that paints circles itself (the CPU's: a small disc is dozens of tiny
// triangles to it, most of its frame) sets `callback`; the background then puts its
// discs into `shapes` and one draw-list command with that callback and `this` as
// its data stands for them, where they would have been drawn. Without it they are
// ImGui's triangles, as OpenGL takes them.
struct DiscShapes {
    ImDrawCallback callback = nullptr;
    std::vector<DiscShape> shapes; // this frame's, in painting order
};

} // namespace kestrune

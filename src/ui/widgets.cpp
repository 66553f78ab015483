#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.h"

#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/scale.h"

namespace kestrune {

namespace {

// A text measured once in its face, to be painted centred on one or more points.
struct LaidOutText {
    ImFont* font;
    float pixels;
    ImVec2 extent;
    const char* text;

    void paint(ImDrawList* draw_list, ImVec2 centre, ImU32 colour) const
    {
        draw_list->AddText(font, pixels, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, text);
    }
};

LaidOutText lay_out(float size, const char* text, ImFont* face)
{
    // A listed size is drawn at exactly its face's pixel size, so glyphs map 1:1 to
    // the atlas; only the credit line's pulse scales its face.
    ImFont* font = face != nullptr ? face : font_for(size);
    const float pixels = face != nullptr ? px(size) : face_pixels(size);
    return {font, pixels, font->CalcTextSizeA(pixels, FLT_MAX, 0.0f, text), text};
}

bool is_empty(const char* text) noexcept
{
    return text == nullptr || *text == '\0';
}

} // namespace

void paint_text_centred(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour, const char* text,
                        ImFont* face)
{
    if (is_empty(text)) {
        return;
    }
    lay_out(size, text, face).paint(draw_list, centre, colour);
}

void outlined_label(const char* text, float size, ImU32 colour)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    ImGuiContext& g = *GImGui;
    const ImGuiID id = window->GetID(text);
    const ImVec2 reserve(ImGui::GetContentRegionAvail().x, px(size + kLabelExtraHeight));
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + reserve);
    ImGui::ItemSize(reserve);
    // Labels sense hover only: they never take focus or clicks.
    if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus)) {
        return;
    }
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, g.LastItemData.StatusFlags);

    if (is_empty(text)) {
        return;
    }
    // Ten paints of the same text: measured once.
    const LaidOutText laid = lay_out(size, text, nullptr);
    ImDrawList* draw_list = window->DrawList;
    const ImVec2 c = bb.GetCenter();
    const float point = px(1.0f);
    laid.paint(draw_list, ImVec2(c.x + 3.0f * point, c.y + 3.0f * point), IM_COL32(0, 0, 0, 220));
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) {
                continue;
            }
            laid.paint(draw_list, ImVec2(c.x + static_cast<float>(dx) * point, c.y + static_cast<float>(dy) * point),
                       IM_COL32(0, 0, 0, 255));
        }
    }
    laid.paint(draw_list, c, colour);
}

bool rounded_button(const char* text, float size, bool primary)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    ImGuiContext& g = *GImGui;
    const ImGuiID id = window->GetID(text);
    const ImVec2 reserve = px(primary ? kPrimaryButtonSize : kButtonSize);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + reserve);
    ImGui::ItemSize(reserve);
    if (!ImGui::ItemAdd(bb, id)) {
        return false;
    }

    bool hovered = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, /*held: not drawn*/ nullptr);
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, g.LastItemData.StatusFlags);

    const ImU32 fill = hovered ? IM_COL32(90, 90, 90, 255) : primary ? IM_COL32(45, 45, 45, 255) : IM_COL32(70, 70, 70, 255);
    ImDrawList* draw_list = window->DrawList;
    draw_list->AddRectFilled(bb.Min, bb.Max, fill, px(15.0f));
    draw_list->AddRect(bb.Min, bb.Max, IM_COL32(120, 120, 120, 255), px(15.0f), 0, px(1.5f));
    paint_text_centred(draw_list, bb.GetCenter(), size, IM_COL32(255, 255, 255, 255), text);
    return clicked;
}

} // namespace kestrune

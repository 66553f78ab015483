#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.h"

#include <cstring>

#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/access.h"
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

    // One block centred on `centre`, every line starting at the block's left edge,
    // so a message reads as a paragraph rather than a column of centred lines.
    void paint_lines(ImDrawList* draw_list, ImVec2 centre, ImU32 colour) const
    {
        const float left = centre.x - extent.x * 0.5f;
        float y = centre.y - extent.y * 0.5f;
        for (const char* line = text;;) {
            const char* end = std::strchr(line, '\n');
            const char* stop = end != nullptr ? end : line + std::strlen(line);
            draw_list->AddText(font, pixels, ImVec2(left, y), colour, line, stop);
            if (end == nullptr) {
                break;
            }
            y += pixels;
            line = end + 1;
        }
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

int line_count(const char* text) noexcept
{
    int lines = 1;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        lines += *c == '\n' ? 1 : 0;
    }
    return lines;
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

float label_height(const char* text, float size)
{
    return size + kLabelExtraHeight + static_cast<float>(line_count(text) - 1) * face_pixels(size) / ui_scale();
}

float text_width(std::string_view text, float size)
{
    const ImFont* font = font_for(size);
    return font->CalcTextSizeA(face_pixels(size), FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x / ui_scale();
}

void outlined_label(AccessRecorder& access, const char* text, float size, ImU32 colour, Voice voice)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    ImGuiContext& g = *GImGui;
    const ImGuiID id = window->GetID(text);
    const ImVec2 reserve(ImGui::GetContentRegionAvail().x, px(label_height(text, size)));
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + reserve);
    ImGui::ItemSize(reserve);
    // Labels sense hover only: they never take focus or clicks.
    if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus)) {
        return;
    }
    if (voice == Voice::alert) {
        access.alert_text(text);
    } else if (voice == Voice::text) {
        access.text(text);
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
    // Most labels are one line: their ten paints share one measure. Lines of a longer
    // text are each measured as they are painted.
    const bool one_line = std::strchr(text, '\n') == nullptr;
    const auto paint = [&](ImVec2 centre, ImU32 colour_of_paint) {
        if (one_line) {
            laid.paint(draw_list, centre, colour_of_paint);
        } else {
            laid.paint_lines(draw_list, centre, colour_of_paint);
        }
    };
    paint(ImVec2(c.x + 3.0f * point, c.y + 3.0f * point), IM_COL32(0, 0, 0, 220));
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) {
                continue;
            }
            paint(ImVec2(c.x + static_cast<float>(dx) * point, c.y + static_cast<float>(dy) * point),
                  IM_COL32(0, 0, 0, 255));
        }
    }
    paint(c, colour);
}

bool rounded_button(AccessRecorder& access, const char* text, float size, bool primary)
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
    // A screen reader's press, and Return or Space on the focused button, count as a click.
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, /*held: not drawn*/ nullptr) ||
                         access.keyboard_pressed(id) || access.take_press(id);
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, g.LastItemData.StatusFlags);
    access.button(text, id);

    const ImU32 fill = hovered ? IM_COL32(90, 90, 90, 255) : primary ? IM_COL32(45, 45, 45, 255) : IM_COL32(70, 70, 70, 255);
    ImDrawList* draw_list = window->DrawList;
    draw_list->AddRectFilled(bb.Min, bb.Max, fill, px(15.0f));
    if (access_settings().high_contrast) {
        draw_list->AddRect(bb.Min, bb.Max, IM_COL32(255, 255, 255, 255), px(15.0f), 0, px(2.0f));
    } else {
        draw_list->AddRect(bb.Min, bb.Max, IM_COL32(120, 120, 120, 255), px(15.0f), 0, px(1.5f));
    }
    paint_text_centred(draw_list, bb.GetCenter(), size, IM_COL32(255, 255, 255, 255), text);
    if (ImGui::IsItemFocused() && focus_ring_visible()) {
        // Windows' keyboard cue, readable over light and dark: a white ring inside a black one.
        const float gap = px(3.0f);
        draw_list->AddRect(bb.Min - ImVec2(gap, gap), bb.Max + ImVec2(gap, gap), IM_COL32(0, 0, 0, 255),
                           px(17.0f), 0, px(4.0f));
        draw_list->AddRect(bb.Min - ImVec2(gap, gap), bb.Max + ImVec2(gap, gap), IM_COL32(255, 255, 255, 255),
                           px(17.0f), 0, px(2.0f));
    }
    return clicked;
}

} // namespace kestrune

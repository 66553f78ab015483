#include "ui/screens.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/product.h"
#include "imgui_stdlib.h"
#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/gui_state.h"
#include "ui/scale.h"
#include "ui/text_wrap.h"
#include "ui/widgets.h"

namespace kestrune {

namespace {

constexpr float kColumnSpacing = 3.0f;
// The Error message keeps this far from either side of the window.
constexpr float kErrorMargin = 40.0f;
constexpr float kRowSpacing = 8.0f;

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kGrey = IM_COL32(200, 200, 200, 255);

// A top-down column whose items are centred horizontally, laid out on the panel's
// ImGui window by placing the cursor before each item. Its measures are points; the
// cursor it places is in pixels.
class Column {
public:
    Column(ScreenRect rect, AccessRecorder& access)
        : access_(access), left_(rect.min.x), width_(rect.width()), y_(rect.min.y)
    {
    }

    void space(float amount) { y_ += px(amount); }

    // Places the cursor for an item `size` big, centred; `full_width` items start at the left edge.
    void place(ImVec2 size, bool full_width = false)
    {
        const float x = full_width ? left_ : left_ + (width_ - px(size.x)) * 0.5f;
        ImGui::SetCursorScreenPos(ImVec2(x, y_));
        y_ += px(size.y + kColumnSpacing);
    }

    [[nodiscard]] float left() const noexcept { return left_; }
    // The width A available in the column, in points.
    [[nodiscard]] float width() const noexcept { return width_ / ui_scale(); }
    [[nodiscard]] float y() const noexcept { return y_; }
    // The frame's accessibility record, which every item of the column writes to.
    [[nodiscard]] AccessRecorder& access() const noexcept { return access_; }

private:
    AccessRecorder& access_;
    float left_;
    float width_;
    float y_;
};

// A left-to-right row placed as one item of the column, whose items are centred
// vertically in a row as tall as the tallest of them (heights known up front).
class Row {
public:
    Row(Column& column, float height, float nominal_width)
        : column_(column), top_(column.y()), height_(height), x_(column.left())
    {
        space((column.width() - nominal_width) * 0.5f);
    }
    ~Row() { column_.space(height_ + kColumnSpacing); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    void space(float amount) { x_ += px(amount); }

    [[nodiscard]] AccessRecorder& access() const noexcept { return column_.access(); }

    void place(ImVec2 size)
    {
        ImGui::SetCursorScreenPos(ImVec2(x_, top_ + px(height_ - size.y) * 0.5f));
        x_ += px(size.x + kRowSpacing);
    }

    // The width left in the row from its cursor to the window's right edge, in points.
    [[nodiscard]] float room_left() const noexcept
    {
        return (column_.left() + column_.width() * ui_scale() - x_) / ui_scale();
    }

private:
    Column& column_;
    float top_;
    float height_;
    float x_;
};

// The stock widgets draw with the face baked for their size.
class StockFontSize {
public:
    explicit StockFontSize(float size) { ImGui::PushFont(font_for(size)); }
    ~StockFontSize() { ImGui::PopFont(); }
    StockFontSize(const StockFontSize&) = delete;
    StockFontSize& operator=(const StockFontSize&) = delete;
};

// Characters of an outside text that its face lacks are looked for in the system's
// fonts between frames.
void want_glyphs(std::string_view text, float size)
{
    if (GuiState* state = current_gui_state()) {
        state->glyphs.want(text, *font_for(size));
    }
}

// A stock label's size in points, measured in the current face.
ImVec2 text_size(const char* text)
{
    const ImVec2 pixels = ImGui::CalcTextSize(text);
    return ImVec2(pixels.x / ui_scale(), pixels.y / ui_scale());
}

void label(Column& column, const char* text, float size, ImU32 colour, Voice voice = Voice::text)
{
    column.place(ImVec2(column.width(), label_height(text, size)), true);
    outlined_label(column.access(), text, size, colour, voice);
}

bool button(Row& row, const char* text, float size, bool primary)
{
    row.place(primary ? kPrimaryButtonSize : kButtonSize);
    return rounded_button(row.access(), text, size, primary);
}

void credit_line(Column& column, float anim_time)
{
    const ImVec2 reserve(column.width(), 60.0f);
    column.place(reserve, true);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // The line only takes its place: it senses nothing and takes no keyboard focus.
    ImGui::Dummy(px(reserve));
    column.access().text("By Vannot");
    const ImVec2 c(top_left.x + px(reserve.x) * 0.5f, top_left.y + px(reserve.y) * 0.5f);
    const float s = credit_size(anim_time);
    // Every size of the pulse is drawn from the 32-point face, only ever scaled down.
    ImFont* face = font_for(32.0f);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    paint_text_centred(draw_list, ImVec2(c.x + px(2.0f), c.y + px(2.0f)), s, IM_COL32(0, 0, 0, 200), "By Vannot",
                       face);
    paint_text_centred(draw_list, c, s, IM_COL32(180, 140, 0, 255), "By Vannot", face);
}

Action welcome(float anim_time, Column& column, float h)
{
    label(column, "KESTRUNE-STUDIO", 85.0f, kWhite);
    column.space(10.0f);
    static const std::string credit = "Beta " + std::string(product::kVersion) + " - Instalador Oficial";
    label(column, credit.c_str(), 26.0f, kGrey);
    column.space(20.0f);
    credit_line(column, anim_time);
    column.space(0.35f * h);
    Row row(column, kButtonSize.y, 400.0f);
    Action action = Action::none;
    if (button(row, "COMENZAR", 22.0f, true)) {
        action = Action::start;
    }
    row.space(30.0f);
    if (button(row, "DESINSTALAR", 18.0f, false)) {
        action = Action::ask_uninstall;
    }
    return action;
}

Action configure(std::string& install_dir, Column& column)
{
    Action action = Action::none;
    {
        StockFontSize font(45.0f);
        column.place(text_size("CONFIGURACIÓN"));
        ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 1.0f), "CONFIGURACIÓN");
        column.access().text("CONFIGURACIÓN");
    }
    column.space(50.0f);
    {
        StockFontSize font(22.0f);
        column.place(text_size("Directorio de Instalación:"));
        ImGui::TextColored(ImVec4(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f), "Directorio de Instalación:");
        column.access().text("Directorio de Instalación:");
    }
    column.space(20.0f);
    {
        constexpr float margin = 15.0f;
        constexpr float field_text_size = 20.0f;
        constexpr float folder_text_size = kSymbolSize;
        constexpr const char* folder_symbol = "\xF0\x9F\x93\x81"; // U+1F4C1
        // The folder button is at least 60 x 50, larger if its glyph and padding need it.
        ImVec2 folder_size(60.0f, 50.0f);
        {
            StockFontSize font(folder_text_size);
            const ImVec2 glyph = text_size(folder_symbol);
            const ImVec2 padding = ImGui::GetStyle().FramePadding;
            folder_size.x = std::max(folder_size.x, glyph.x + 2.0f * padding.x / ui_scale());
            folder_size.y = std::max(folder_size.y, glyph.y + 2.0f * padding.y / ui_scale());
        }
        const float field_height = field_text_size + 2.0f * margin;
        Row row(column, std::max(field_height, folder_size.y), 650.0f);
        // The text area is 550 wide, less when the row has less room left.
        const float text_area = std::clamp(row.room_left() - 2.0f * margin, 1.0f, 550.0f);
        const ImVec2 field_size(text_area + 2.0f * margin, field_height);
        row.place(field_size);
        {
            StockFontSize font(field_text_size);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, px(ImVec2(margin, margin)));
            ImGui::SetNextItemWidth(px(field_size.x));
            // Return in the field is INSTALAR, as in a wizard's page: while editing, and
            // when the field only has the focus.
            const bool entered =
                ImGui::InputText("##install_dir", &install_dir, ImGuiInputTextFlags_EnterReturnsTrue);
            if (entered || row.access().keyboard_pressed(ImGui::GetItemID(), /*space_too: a space is text*/ false)) {
                action = Action::install;
            }
            row.access().field("Directorio de Instalación", install_dir, ImGui::GetItemID());
            want_glyphs(install_dir, field_text_size);
            ImGui::PopStyleVar();
        }
        row.place(folder_size);
        StockFontSize font(folder_text_size);
        // Its glyph is no name: a reader says what it does.
        const bool picked = ImGui::Button(folder_symbol, px(folder_size));
        row.access().button("Elegir carpeta", ImGui::GetItemID());
        if (picked || row.access().keyboard_pressed(ImGui::GetItemID()) ||
            row.access().take_press(ImGui::GetItemID())) {
            action = Action::pick_folder;
        }
    }
    column.space(80.0f);
    Row row(column, kButtonSize.y, 400.0f);
    if (button(row, "ATRÁS", 20.0f, false)) {
        action = Action::back;
    }
    row.space(30.0f);
    if (button(row, "INSTALAR", 20.0f, true)) {
        action = Action::install;
    }
    return action;
}

// A long install says how far it is: a bar under the title and the percentage, which
// readers get as a progress bar whose value is that percentage (they announce its
// changes, as they do a system progress bar's).
Action installing(const Installing& install, Column& column)
{
    label(column, "INSTALANDO\xE2\x80\xA6", 50.0f, kWhite);
    if (!install.progress) {
        return Action::none;
    }
    column.space(40.0f);
    const ImVec2 bar(std::min(600.0f, column.width() - 80.0f), 16.0f);
    column.place(bar);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(px(bar));
    const float rounding = px(bar.y * 0.5f);
    const ImVec2 end(at.x + px(bar.x), at.y + px(bar.y));
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddRectFilled(at, end, IM_COL32(40, 40, 40, 255), rounding);
    const float done = std::clamp(*install.progress, 0.0f, 1.0f);
    if (done > 0.0f) {
        // Never narrower than its own rounding, so the fill keeps its shape at the start.
        const float fill = std::max(px(bar.x) * done, 2.0f * rounding);
        draw_list->AddRectFilled(at, ImVec2(at.x + fill, end.y), kWhite, rounding);
    }
    const std::string percent = std::to_string(static_cast<int>(done * 100.0f)) + " %";
    column.access().progress("INSTALANDO\xE2\x80\xA6", percent);
    column.space(20.0f);
    label(column, percent.c_str(), 26.0f, kGrey, Voice::none);
    return Action::none;
}

Action completed(Column& column, float h)
{
    label(column, "¡INSTALACIÓN COMPLETADA!", 55.0f, IM_COL32(0, 255, 0, 255));
    column.space(0.35f * h);
    Row row(column, kButtonSize.y, 650.0f);
    Action action = Action::none;
    if (button(row, "ESCRITORIO", 18.0f, false)) {
        action = Action::create_shortcut;
    }
    row.space(20.0f);
    if (button(row, "ABRIR APP", 22.0f, true)) {
        action = Action::open_program;
    }
    row.space(20.0f);
    if (button(row, "SALIR", 18.0f, false)) {
        action = Action::exit;
    }
    return action;
}

Action confirm_uninstall(Column& column, float h)
{
    column.space(100.0f);
    label(column, "¿ELIMINAR APLICACIÓN?", 45.0f, kWhite);
    column.space(0.3f * h);
    Row row(column, kButtonSize.y, 420.0f);
    Action action = Action::none;
    if (button(row, "SÍ, ELIMINAR", 20.0f, true)) {
        action = Action::uninstall;
    }
    row.space(30.0f);
    if (button(row, "CANCELAR", 20.0f, false)) {
        action = Action::back;
    }
    return action;
}

Action cleaned(Column& column)
{
    label(column, "SISTEMA LIMPIO", 65.0f, IM_COL32(250, 100, 100, 255));
    column.space(200.0f);
    column.place(kPrimaryButtonSize);
    return rounded_button(column.access(), "SALIR", 24.0f, true) ? Action::exit : Action::none;
}

Action error(const std::string& message, Column& column)
{
    // A message wider than the window is broken into lines so it can be read whole;
    // what follows moves down with its lines.
    constexpr float size = 24.0f;
    want_glyphs(message, size);
    const float line_width = std::max(column.width() - 2.0f * kErrorMargin, 1.0f);
    const std::vector<std::string> lines =
        wrap_lines(message, line_width, [](std::string_view text) { return text_width(text, size); });
    std::string shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shown += i == 0 ? "" : "\n";
        shown += lines[i];
    }
    column.place(ImVec2(column.width(), label_height(shown.c_str(), size)), true);
    outlined_label(column.access(), shown.c_str(), size, IM_COL32(255, 255, 0, 255), Voice::alert);
    column.space(200.0f);
    column.place(kPrimaryButtonSize);
    return rounded_button(column.access(), "VOLVER", 22.0f, true) ? Action::back : Action::none;
}

Action program_open(const ProgramOpen& open, Column& column, float h)
{
    column.space(100.0f);
    label(column, "KESTRUNE-STUDIO ESTÁ ABIERTO", 45.0f, kWhite);
    column.space(20.0f);
    const char* line = open.closing      ? "Cerrando KESTRUNE-STUDIO\xE2\x80\xA6"
                       : open.still_open ? "KESTRUNE-STUDIO sigue abierto. Ciérrelo y pulse CERRAR Y CONTINUAR de nuevo."
                                         : "Ciérrelo para continuar.";
    label(column, line, 24.0f, open.still_open ? IM_COL32(255, 255, 0, 255) : kGrey);
    column.space(0.25f * h);
    Row row(column, kButtonSize.y, 420.0f);
    Action action = Action::none;
    if (button(row, "CERRAR Y CONTINUAR", 18.0f, true)) {
        action = Action::close_program;
    }
    row.space(30.0f);
    if (button(row, "VOLVER", 20.0f, false)) {
        action = Action::back;
    }
    return action;
}

Action newer_installed(const NewerInstalled& newer, Column& column, float h)
{
    column.space(100.0f);
    label(column, "HAY UNA VERSIÓN MÁS NUEVA", 45.0f, kWhite);
    column.space(20.0f);
    const std::string line = "Está instalada la versión " + newer.installed + "; este instalador trae la " +
                             std::string(product::kVersion) + ".";
    want_glyphs(line, 24.0f);
    label(column, line.c_str(), 24.0f, kGrey);
    column.space(0.25f * h);
    // Going back is the safe choice, so it is the one Enter takes.
    Row row(column, kButtonSize.y, 420.0f);
    Action action = Action::none;
    if (button(row, "VOLVER", 20.0f, true)) {
        action = Action::back;
    }
    row.space(30.0f);
    static const std::string install_ours = "INSTALAR " + std::string(product::kVersion);
    if (button(row, install_ours.c_str(), 18.0f, false)) {
        action = Action::install_anyway;
    }
    return action;
}

} // namespace

float credit_size(float anim_time) noexcept
{
    const float angle = 3.0f * anim_time;
    const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
    return 32.0f * std::max(std::fabs(c), 0.1f);
}

Action draw_screen(InstallerApp& app, ScreenRect rect, AccessRecorder& access)
{
    const float h = rect.height() / ui_scale();
    Column column(rect, access);
    column.space(0.1f * h);
    // Escape is the screen's way back where it has one (ATRÁS, CANCELAR, VOLVER), and
    // nothing elsewhere. Read before the widgets, which may take the key for an edit.
    const bool escape = escape_pressed();
    const bool has_way_back = std::holds_alternative<Configure>(app.screen) ||
                              std::holds_alternative<ConfirmUninstall>(app.screen) ||
                              std::holds_alternative<Error>(app.screen) ||
                              std::holds_alternative<ProgramOpen>(app.screen) ||
                              std::holds_alternative<NewerInstalled>(app.screen);

    struct Layout {
        InstallerApp& app;
        Column& column;
        float h;
        Action operator()(const Welcome&) const { return welcome(app.anim_time, column, h); }
        Action operator()(const Configure&) const { return configure(app.install_dir, column); }
        Action operator()(const Installing& install) const { return installing(install, column); }
        Action operator()(const Completed&) const { return completed(column, h); }
        Action operator()(const ConfirmUninstall&) const { return confirm_uninstall(column, h); }
        Action operator()(const Cleaned&) const { return cleaned(column); }
        Action operator()(const Error& e) const { return error(e.message, column); }
        Action operator()(const ProgramOpen& open) const { return program_open(open, column, h); }
        Action operator()(const NewerInstalled& newer) const { return newer_installed(newer, column, h); }
    };
    const Action action = std::visit(Layout{app, column, h}, app.screen);
    if (action == Action::none && escape && has_way_back) {
        return Action::back;
    }
    return action;
}

} // namespace kestrune

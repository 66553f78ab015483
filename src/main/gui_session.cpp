/*
 * Owns ImGui's context and its Win32 input backend for the window's life. create builds the
 * context, attaches the state, starts the backend and then readies the fonts; the destructor
 * undoes the backend before the context it is stored in. After a failed create, the flag and
 * pointer tell the destructor what exists.
 */
#include "main/gui_session.h"

#include "imgui_impl_win32.h"
#include "ui/frame.h"

namespace kestrune {

GuiSession::~GuiSession()
{
    if (win32_) {
        ImGui_ImplWin32_Shutdown();
    }
    if (context_ != nullptr) {
        ImGui::DestroyContext(context_);
    }
}

std::expected<void, std::string> GuiSession::create(HWND hwnd, float scale, Theme theme, FontAtlasPtr baked,
                                                   AccessSettings access, FontFiles fonts)
{
    IMGUI_CHECKVERSION();
    state_.access = access;
    state_.glyphs = GlyphFallback(std::move(fonts));
    context_ = ImGui::CreateContext();
    attach_gui_state(state_);
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of a run is saved: no imgui.ini, no log.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    win32_ = ImGui_ImplWin32_InitForOpenGL(hwnd);
    if (!win32_) {
        return std::unexpected(std::string("could not initialise the window input"));
    }
    if (baked) {
        adopt_gui_resources(std::move(baked), scale, theme);
    } else {
        prepare_gui_resources(scale, theme);
    }
    return {};
}

void GuiSession::new_frame()
{
    ImGui_ImplWin32_NewFrame();
    // Placed here to act on what the backend just wrote, before NewFrame reads it.
    limit_input_step(ImGui::GetIO());
    ImGui::NewFrame();
}

} // namespace kestrune

/*
 * Keeps a pointer to the GuiState in the current ImGui context's UserData, without owning it.
 */
#include "ui/gui_state.h"

namespace kestrune {

void attach_gui_state(GuiState& state) noexcept
{
    ImGui::GetIO().UserData = &state;
}

GuiState* current_gui_state() noexcept
{
    return ImGui::GetCurrentContext() != nullptr ? static_cast<GuiState*>(ImGui::GetIO().UserData) : nullptr;
}

} // namespace kestrune

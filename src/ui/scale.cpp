/*
 * Keeps the display scale in the current GuiState; without one, setting it does nothing.
 */
#include "ui/scale.h"

#include "ui/gui_state.h"

namespace kestrune {

float ui_scale() noexcept
{
    const GuiState* state = current_gui_state();
    return state != nullptr ? state->scale : 1.0f;
}

void set_ui_scale(float scale) noexcept
{
    if (GuiState* state = current_gui_state()) {
        // Zero, negative or NaN becomes 1, because layout code divides by the scale.
        state->scale = scale > 0.0f ? scale : 1.0f;
    }
}

} // namespace kestrune

#include "ui/scale.h"

namespace kestrune {

namespace {
float g_scale = 1.0f;
} // namespace

float ui_scale() noexcept
{
    return g_scale;
}

void set_ui_scale(float scale) noexcept
{
    g_scale = scale > 0.0f ? scale : 1.0f;
}

} // namespace kestrune

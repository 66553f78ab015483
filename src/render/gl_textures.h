#pragma once
#include "app/texture.h"
#include "codec/picture.h"

namespace kestrune {

// An OpenGL texture of the picture's size, linear filtering, clamped edges. Needs
// the window's GL context to be current.
[[nodiscard]] Texture make_gl_texture(const Picture& picture);

} // namespace kestrune

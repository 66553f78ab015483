#pragma once
#include "app/texture.h"
#include "codec/picture.h"
#include "render/soft_raster.h"

namespace kestrune {

// An OpenGL texture of the picture's size, linear filtering, clamped edges. Needs
// the window's GL context to be current.
[[nodiscard]] Texture make_gl_texture(const Picture& picture);
// The same of the CPU renderer's texels, as they are in memory (B, G, R, A bytes).
[[nodiscard]] Texture make_gl_texture(const SoftTexture& texels);

} // namespace kestrune

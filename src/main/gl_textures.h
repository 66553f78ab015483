#pragma once
#include <expected>
#include <span>
#include <string>

#include "app/texture.h"

namespace kestrune {

// Decodes one embedded JPEG or PNG (chosen by its signature) into an OpenGL
// texture of its stored size, linear filtering, clamped edges, premultiplied. On
// failure gives the picture's name and the decoder's description. Needs the
// window's GL context to be current.
[[nodiscard]] std::expected<Texture, std::string> load_gl_texture(const char* name,
                                                                        std::span<const unsigned char> bytes);

} // namespace kestrune

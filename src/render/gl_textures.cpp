#include "render/gl_textures.h"

#include <windows.h>
#include <GL/gl.h>

#include "codec/picture.h"
#include "render/gl.h"

#include <cstdint>
#include <memory>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kestrune {

namespace {

void release_gl_texture(ImTextureID id) noexcept
{
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
    gl().DeleteTextures(1, &texture);
}

} // namespace

Texture make_gl_texture(const Picture& picture)
{
    GLuint texture = 0;
    gl().GenTextures(1, &texture);
    gl().BindTexture(GL_TEXTURE_2D, texture);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.pixels.get());
    gl().BindTexture(GL_TEXTURE_2D, 0);
    return Texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), &release_gl_texture);
}

} // namespace kestrune

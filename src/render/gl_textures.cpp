#include "render/gl_textures.h"

#include <windows.h>
#include <GL/gl.h>

#include "codec/picture.h"
#include "render/gl.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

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

// A texture of `width` x `height`, bound; its pixels from `pixels` (RGBA bytes), or
// undefined until they are given.
GLuint new_texture(int width, int height, const void* pixels)
{
    GLuint texture = 0;
    gl().GenTextures(1, &texture);
    gl().BindTexture(GL_TEXTURE_2D, texture);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

Texture finished(GLuint texture)
{
    gl().BindTexture(GL_TEXTURE_2D, 0);
    return Texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), &release_gl_texture);
}

} // namespace

Texture make_gl_texture(const Picture& picture)
{
    return finished(new_texture(picture.width, picture.height, picture.pixels.get()));
}

Texture make_gl_texture(const SoftTexture& texels)
{
    const GLuint texture = new_texture(texels.width, texels.height, /*pixels: given below*/ nullptr);
    // Through a band of rows in RGBA order: a whole converted copy would be as large as
    // the picture (17 MB), fresh memory to fault in. (Given as BGRA, as the texels
    // stand in memory, llvmpipe read back the right texels but sampled nothing.)
    constexpr int kBand = 32;
    std::vector<unsigned char> band(static_cast<std::size_t>(texels.width) * kBand * 4);
    const std::uint32_t* in = texels.pixels.data();
    for (int y = 0; y < texels.height; y += kBand) {
        const int rows = std::min(kBand, texels.height - y);
        unsigned char* out = band.data();
        for (std::size_t i = 0, n = static_cast<std::size_t>(rows) * texels.width; i < n; ++i, ++in, out += 4) {
            out[0] = static_cast<unsigned char>(*in >> 16);
            out[1] = static_cast<unsigned char>(*in >> 8);
            out[2] = static_cast<unsigned char>(*in);
            out[3] = static_cast<unsigned char>(*in >> 24);
        }
        gl().TexSubImage2D(GL_TEXTURE_2D, 0, 0, y, texels.width, rows, GL_RGBA, GL_UNSIGNED_BYTE, band.data());
    }
    return finished(texture);
}

} // namespace kestrune

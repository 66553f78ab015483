/*
 * Turns an embedded picture into an OpenGL texture owned by a Texture. The decoder drives a local
 * sink: begin creates and binds the storage, and rows then writes bands into whatever texture is
 * bound. Nothing else may be bound in between. The shared release hook deletes the texture later,
 * so the context must still be current then.
 */
#include "main/gl_textures.h"

#include <windows.h>
#include <GL/gl.h>

#include "codec/picture.h"
#include "main/gl.h"

#include <cstdint>
#include <memory>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kestrune {

namespace {

void release_gl_texture(ImTextureID id) noexcept
{
    // The id holds the texture's number itself, not an address; load_gl_texture makes the opposite
    // cast.
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
    gl().DeleteTextures(1, &texture);
}

} // namespace

std::expected<Texture, std::string> load_gl_texture(const char* name, std::span<const unsigned char> bytes)
{
    // The texture's storage is made first, then filled band by band as the picture
    // decodes, so no full copy of a large picture is ever held in memory.
    class TextureSink final : public PictureSink {
    public:
        void begin(int w, int h) override
        {
            width = w;
            gl().GenTextures(1, &texture);
            gl().BindTexture(GL_TEXTURE_2D, texture);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The null pointer reserves storage without filling it.
            gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        void rows(int first_row, int row_count, const unsigned char* rgba) override
        {
            // A call with first_row 64 and row_count 32 fills rows 64 to 95 across the full width.
            gl().TexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, width, row_count, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        }
        GLuint texture = 0;
        int width = 0;
    };

    set_texture_release(&release_gl_texture);
    TextureSink sink;
    // Premultiplied, as the renderer blends.
    const auto decoded = decode_picture(bytes, sink);
    gl().BindTexture(GL_TEXTURE_2D, 0);
    if (!decoded) {
        // Zero means decoding failed before begin. Otherwise the partly filled texture is deleted
        // here, as no Texture owns it yet.
        if (sink.texture != 0) {
            gl().DeleteTextures(1, &sink.texture);
        }
        return std::unexpected(std::string(name) + ": " + decoded.error());
    }
    return Texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(sink.texture)));
}

} // namespace kestrune

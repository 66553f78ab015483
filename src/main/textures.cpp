/*
 * Turns a picture embedded in the program into an OpenGL texture: the bytes are decoded to RGBA in
 * memory, premultiplied in place and uploaded, and the Texture returned carries the function that
 * deletes it. An OpenGL context must be current on the calling thread for the load and again for
 * the release.
 */
#include "main/textures.h"

#include <windows.h>
#include <GL/gl.h>

#include <cstdint>
#include <memory>

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#ifndef GL_CLAMP_TO_EDGE
// The gl.h of Windows stops at OpenGL 1.1; this constant came with 1.2.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kestrune {

namespace {

// Undoes the cast at the end of load_embedded_texture: the id is the texture's number held in a
// pointer, not an address.
void release_gl_texture(ImTextureID id) noexcept
{
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
    glDeleteTextures(1, &texture);
}

struct StbiFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};

} // namespace

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Bytes
// after the last whole pixel stay untouched.
void premultiply_alpha(std::span<unsigned char> rgba) noexcept
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a != 255) {
            for (std::size_t c = 0; c < 3; ++c) {
                rgba[i + c] = static_cast<unsigned char>((rgba[i + c] * a + 127) / 255);
            }
        }
    }
}

std::expected<Texture, std::string> load_embedded_texture(const char* name, std::span<const unsigned char> bytes)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // Always four channels out: a picture without alpha gets 255 everywhere.
    const std::unique_ptr<stbi_uc, StbiFree> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
    if (!pixels) {
        return std::unexpected(std::string(name) + ": " + stbi_failure_reason());
    }

    // Uploaded premultiplied, as the renderer blends.
    premultiply_alpha({pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4});

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter reads mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    glBindTexture(GL_TEXTURE_2D, 0);

    return Texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                   ImVec2(static_cast<float>(width), static_cast<float>(height)), &release_gl_texture);
}

} // namespace kestrune

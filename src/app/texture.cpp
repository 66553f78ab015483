/*
 * Routes a texture's close through one replaceable function pointer; while none is set, closing
 * does nothing.
 */
#include "app/texture.h"

namespace kestrune {

namespace {
TextureRelease g_release = nullptr;
} // namespace

void TextureTraits::close(ImTextureID texture) noexcept
{
    if (g_release != nullptr) {
        g_release(texture);
    }
}

void set_texture_release(TextureRelease release) noexcept
{
    g_release = release;
}

} // namespace kestrune

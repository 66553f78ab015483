// Pictures as the CPU renderer's textures: texels in the canvas's pixel order, made
// from decoded pictures (in place where the picture's own buffer can be taken), from
// the font atlas, and back into pictures for another renderer.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/soft_raster.h"

namespace kestrune {

// Counting starts at 1. Relaxed order is enough, as fetch_add alone gives each caller a different
// number and no other data is published through the counter.
std::uint64_t new_texture_serial() noexcept
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// `rgba` points at the bytes of `first_row`, not of the texture's top row, and the texels must
// already hold every row written.
void store_rgba_rows(SoftTexture& texture, int first_row, int row_count, const unsigned char* rgba) noexcept
{
    std::uint32_t* out = texture.pixels.data() + static_cast<std::size_t>(first_row) * texture.width;
    const std::size_t count = static_cast<std::size_t>(row_count) * static_cast<std::size_t>(texture.width);
    unsigned lowest_alpha = 255;
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        // All four bytes are read before the texel is stored, which lets `rgba` be the texture's
        // own block. Bytes 10 20 30 FF become 0xFF102030.
        out[i] = soft_pixel(rgba[0], rgba[1], rgba[2], rgba[3]);
        lowest_alpha = std::min<unsigned>(lowest_alpha, rgba[3]);
    }
    // The flag is only ever raised, so filling a texture in several strips keeps what an earlier
    // strip found. With no rows, lowest_alpha stays 255 and nothing changes.
    texture.clear_texels = texture.clear_texels || lowest_alpha == 0;
}

Texels::Texels(std::size_t count) : block_(static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t))))
{
    // calloc may return null for a count of 0, which is no failure.
    if (count != 0 && !block_) {
        throw std::bad_alloc();
    }
}

Texels::Texels(std::initializer_list<std::uint32_t> texels) : Texels(texels.size())
{
    std::copy(texels.begin(), texels.end(), block_.get());
}

Texels Texels::adopt(void* block) noexcept
{
    Texels texels;
    texels.block_.reset(static_cast<std::uint32_t*>(block));
    return texels;
}

SoftTexture soft_texture_from(const Picture& picture)
{
    SoftTexture texture{picture.width, picture.height,
                        Texels(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))};
    store_rgba_rows(texture, 0, picture.height, picture.pixels.get());
    return texture;
}

SoftTexture soft_texture_from(Picture&& picture) noexcept
{
    // Four bytes become one texel of four bytes, each read before it is written.
    unsigned char* bytes = picture.pixels.release();
    SoftTexture texture{picture.width, picture.height, Texels::adopt(bytes)};
    // The size has been read and the buffer released by now, so emptying the picture leaves the
    // texture's block alone.
    picture = Picture{};
    store_rgba_rows(texture, 0, texture.height, bytes);
    return texture;
}

Picture picture_from(const SoftTexture& texture)
{
    Picture picture;
    picture.width = texture.width;
    picture.height = texture.height;
    // byte_size() is asked only after the size is set.
    picture.pixels.reset(static_cast<unsigned char*>(std::malloc(picture.byte_size())));
    if (picture.byte_size() != 0 && !picture.pixels) {
        throw std::bad_alloc();
    }
    const std::uint32_t* in = texture.pixels.data();
    unsigned char* out = picture.pixels.get();
    const std::size_t count = picture.byte_size() / 4;
    for (std::size_t i = 0; i < count; ++i, out += 4) {
        const std::uint32_t texel = in[i];
        // The reverse of store_rgba_rows: 0xFF102030 goes out as 10 20 30 FF.
        out[0] = static_cast<unsigned char>(texel >> 16);
        out[1] = static_cast<unsigned char>(texel >> 8);
        out[2] = static_cast<unsigned char>(texel);
        out[3] = static_cast<unsigned char>(texel >> 24);
    }
    return picture;
}

SoftTexture soft_font_atlas(ImFontAtlas& fonts)
{
    unsigned char* rgba = nullptr;
    int width = 0;
    int height = 0;
    // ImGui keeps ownership of these bytes; they are copied below and not freed here.
    fonts.GetTexDataAsRGBA32(&rgba, &width, &height);
    SoftTexture atlas{width, height, Texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    store_rgba_rows(atlas, 0, height, rgba);
    return atlas;
}

} // namespace kestrune

#pragma once
// ImGui's draw lists painted on the CPU, for machines whose OpenGL cannot draw the
// screens. Same rules as the OpenGL path: textured, coloured triangles, clipped to
// their command's rectangle, pixel centres sampled, linear filtering with clamped
// edges, premultiplied blending (source + destination x (1 - source alpha)).
//
// Pixels are 32-bit 0xAARRGGBB words (B, G, R, A in memory: a 32-bit DIB section's
// order), premultiplied.
#include <cstdint>
#include <vector>

#include "codec/picture.h"
#include "imgui.h"

namespace kestrune {

// A picture the rasteriser samples; its address is the ImTextureID.
struct SoftTexture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Premultiplied RGBA bytes (the decoders' and the font atlas's order) as texels.
void store_rgba_rows(SoftTexture& texture, int first_row, int row_count, const unsigned char* rgba) noexcept;

// A decoded (premultiplied) picture as texels.
[[nodiscard]] SoftTexture soft_texture_from(const Picture& picture);

// The font atlas's pixels (built, premultiplied) as a texture; the caller makes it
// the atlas's texture with SetTexID.
[[nodiscard]] SoftTexture soft_font_atlas(ImFontAtlas& fonts);

// Where the frame is painted: `width` x `height` pixels, rows `stride` pixels apart,
// top row first.
struct SoftCanvas {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    [[nodiscard]] std::uint32_t& at(int x, int y) const noexcept
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
    }
};

// Red, green, blue, alpha (0..255, premultiplied) as one canvas pixel.
[[nodiscard]] constexpr std::uint32_t soft_pixel(unsigned r, unsigned g, unsigned b, unsigned a) noexcept
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void soft_clear(const SoftCanvas& canvas, std::uint32_t pixel) noexcept;

// Paints every command of `draw_data` whose texture is a SoftTexture (or none);
// callbacks are skipped, since the blending is always premultiplied.
void soft_render(const ImDrawData& draw_data, const SoftCanvas& canvas) noexcept;

} // namespace kestrune

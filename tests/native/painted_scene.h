#pragma once
// What the tests that paint whole screens paint them with: the particles placed by a
// clock of the test's own (every run, on every architecture, places them alike) and
// pictures with something to filter in every direction, stretched over the window as
// the real ones are.
#include <cstddef>
#include <cstdint>

#include "render/soft_raster.h"

namespace kestrune::testing {

inline std::uint64_t scripted_clock() noexcept
{
    static std::uint64_t ticks = 133'000'000'000'000'000ULL;
    return ticks += 166'667;
}

inline SoftTexture gradient(int width, int height, unsigned tint)
{
    SoftTexture texture{width, height, Texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            texture.pixels.data()[y * width + x] =
                soft_pixel((static_cast<unsigned>(x) * 4 + tint) & 0xFF, (static_cast<unsigned>(y) * 4) & 0xFF,
                           (static_cast<unsigned>(x + y) * 2 + tint) & 0xFF, 255);
        }
    }
    return texture;
}

} // namespace kestrune::testing

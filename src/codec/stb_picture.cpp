#include "codec/stb_picture.h"

#include <cstddef>

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// Our largest side, for both decoders: a damaged header cannot ask for gigabytes.
#define STBI_MAX_DIMENSIONS ::kestrune::kMaxSide
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace kestrune {

namespace {

// stb_image trusts the symbol counts of a JPEG's Huffman tables: counts adding up
// to more than 256 make it write past its tables (found by fuzzing). Rather than
// follow its parser marker by marker (it also skips fill bytes, reads past short
// segments, and meets tables between the scans of a progressive JPEG), every
// FF C4 pair in the input is taken as a table segment and checked the way stb_image
// reads one. Scan data cannot hold FF C4 (an FF there is always followed by 00); a
// false alarm needs that pair inside other metadata with impossible counts after it.
bool huffman_tables_sound(std::span<const unsigned char> b) noexcept
{
    const auto byte = [&](std::size_t k) -> std::size_t { return k < b.size() ? b[k] : 0; };
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] != 0xFF || b[i + 1] != 0xC4) {
            continue;
        }
        std::ptrdiff_t left = static_cast<std::ptrdiff_t>((byte(i + 2) << 8) | byte(i + 3)) - 2;
        std::size_t table = i + 4;
        while (left > 0 && table < b.size()) {
            std::size_t n = 0;
            for (std::size_t k = 1; k <= 16; ++k) {
                n += byte(table + k);
            }
            if (n > 256) {
                return false;
            }
            table += 17 + n;
            left -= static_cast<std::ptrdiff_t>(17 + n);
        }
    }
    return true;
}

} // namespace

std::expected<void, std::string> decode_with_stb(std::span<const unsigned char> bytes, PictureSink& sink)
{
    if (!huffman_tables_sound(bytes)) {
        return std::unexpected(std::string("Corrupt JPEG"));
    }
    Picture picture;
    int channels = 0;
    // Always four channels out: a picture without alpha gets 255 everywhere.
    picture.pixels.reset(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &picture.width,
                                               &picture.height, &channels, 4));
    if (!picture.pixels) {
        return std::unexpected(std::string(stbi_failure_reason()));
    }
    premultiply_alpha({picture.pixels.get(), picture.byte_size()});
    sink.begin(picture.width, picture.height);
    sink.rows(0, picture.height, picture.pixels.get());
    return {};
}

} // namespace kestrune

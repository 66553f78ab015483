/*
 * Offers the bytes to the streaming PNG reader first and turns to the stb decoder only when that
 * reader returns nothing. The overload returning a Picture runs the same path with WholePicture as
 * its sink.
 */
#include "codec/picture.h"

#include <cstring>

#include "base/try.h"
#include "codec/png_stream.h"
#include "codec/stb_picture.h"

namespace kestrune {

namespace {

// Collects the bands into one picture.
class WholePicture final : public PictureSink {
public:
    void begin(int width, int height) override
    {
        picture.width = width;
        picture.height = height;
        // A failed allocation leaves the pointer null, since begin cannot return an error;
        // decode_picture checks it at the end.
        picture.pixels.reset(static_cast<unsigned char*>(std::malloc(picture.byte_size())));
    }
    void rows(int first_row, int row_count, const unsigned char* rgba) override
    {
        if (!picture.pixels) {
            return; // reported once decoding ends
        }
        const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
        std::memcpy(picture.pixels.get() + static_cast<std::size_t>(first_row) * stride, rgba,
                    static_cast<std::size_t>(row_count) * stride);
    }
    Picture picture;
};

} // namespace

void premultiply_alpha(std::span<unsigned char> rgba) noexcept
{
    // Leaves a trailing incomplete pixel untouched.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Opaque pixels would not change. A channel of 200 at alpha 128 becomes 100.
        if (a != 255) {
            for (std::size_t c = 0; c < 3; ++c) {
                rgba[i + c] = premultiply(rgba[i + c], a);
            }
        }
    }
}

std::expected<void, std::string> decode_picture(std::span<const unsigned char> bytes, PictureSink& sink)
{
    // A result here is final even when it is an error, so stb does not retry that file.
    if (auto common = decode_common_png(bytes, sink)) {
        return std::move(*common);
    }
    return decode_with_stb(bytes, sink);
}

std::expected<Picture, std::string> decode_picture(std::span<const unsigned char> bytes)
{
    WholePicture whole;
    KESTRUNE_TRY(decode_picture(bytes, whole));
    if (!whole.picture.pixels) {
        return std::unexpected(std::string("Out of memory"));
    }
    return std::move(whole.picture);
}

} // namespace kestrune

#pragma once
// The embedded pictures decoded into premultiplied RGBA, ready to be uploaded. No
// ImGui and no Win32 here: the renderers take the rows through a sink.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace kestrune {

// Large enough for any picture worth embedding (and OpenGL's usual texture limit),
// small enough that a damaged header cannot ask for more than 256 MB. Both decoders
// refuse larger sides.
inline constexpr std::uint32_t kMaxSide = 8192;

struct Picture {
    struct Free {
        void operator()(unsigned char* p) const noexcept { std::free(p); }
    };
    int width = 0;
    int height = 0;
    // width x height x 4 bytes, rows top to bottom, colour premultiplied by alpha.
    std::unique_ptr<unsigned char, Free> pixels;

    [[nodiscard]] std::size_t byte_size() const noexcept
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

// Receives a decoded picture: its size first, then its premultiplied RGBA rows in
// bands, top to bottom, each band valid only during the call.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void begin(int width, int height) = 0;
    virtual void rows(int first_row, int row_count, const unsigned char* rgba) = 0;
};

// Decodes a JPEG or PNG (chosen by its signature) into the sink. The common PNG
// (8-bit RGB or RGBA, not interlaced) streams through a band of a few hundred KB, so
// a large picture never exists whole in memory; others are decoded whole, then
// handed over as one band. On failure gives the decoder's description of what is
// wrong; rows handed over before a failure are to be discarded.
[[nodiscard]] std::expected<void, std::string> decode_picture(std::span<const unsigned char> bytes,
                                                              PictureSink& sink);

// The same, into one picture in memory.
[[nodiscard]] std::expected<Picture, std::string> decode_picture(std::span<const unsigned char> bytes);

// One straight-alpha channel value premultiplied by its alpha, rounded to nearest.
[[nodiscard]] inline unsigned char premultiply(unsigned channel, unsigned alpha) noexcept
{
    return static_cast<unsigned char>((channel * alpha + 127) / 255);
}

// Turns straight-alpha RGBA pixels into premultiplied ones, in place.
void premultiply_alpha(std::span<unsigned char> rgba) noexcept;

} // namespace kestrune

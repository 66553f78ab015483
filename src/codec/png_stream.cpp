/*
 * Decodes a plain 8-bit RGB or RGBA PNG straight from the caller's bytes into premultiplied RGBA
 * bands. The header is checked first, then a single loop walks the chunks, feeds IDAT data to
 * zlib, and finishes a row whenever zlib has filled its buffer. Two row buffers trade places so
 * that the unfilter step can see the row above, and converted rows gather in a band that is handed
 * to the sink when full. The result has three outcomes: success, an error for damaged data, or
 * nothing, meaning another decoder should try.
 */
#include "codec/png_stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/inflater.h"
#include "codec/png_filters.h"

namespace kestrune {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Target size of a band, rounded down to whole rows. A width of 2816 makes 11264 bytes per output
// row, so a band holds 23 rows; a row larger than the target gets a band to itself.
constexpr std::size_t kBandBytes = 256 * 1024;

std::uint32_t be32(const unsigned char* p) noexcept
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

template <std::size_t Bpp>
void to_premultiplied_rgba(const unsigned char* row, unsigned char* out, std::size_t width) noexcept
{
    for (std::size_t x = 0; x < width; ++x, row += Bpp, out += 4) {
        if constexpr (Bpp == 3) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = 255;
        } else {
            const unsigned a = row[3];
            if (a == 255) {
                std::memcpy(out, row, 4);
            } else {
                out[0] = premultiply(row[0], a);
                out[1] = premultiply(row[1], a);
                out[2] = premultiply(row[2], a);
                out[3] = static_cast<unsigned char>(a);
            }
        }
    }
}

} // namespace

std::optional<std::expected<void, std::string>> decode_common_png(std::span<const unsigned char> bytes,
                                                                 PictureSink& sink)
{
    using Result = std::expected<void, std::string>;
    const auto damaged = [](const char* what) { return std::optional<Result>(std::unexpected(std::string(what))); };
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, CRC 4.
    if (bytes.size() < 8 + 25 || std::memcmp(bytes.data(), kPngSignature.data(), 8) != 0) {
        return std::nullopt;
    }
    const unsigned char* ihdr = bytes.data() + 8;
    if (be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
        return damaged("Corrupt PNG");
    }
    const std::uint32_t width = be32(ihdr + 8);
    const std::uint32_t height = be32(ihdr + 12);
    const unsigned depth = ihdr[16];
    const unsigned colour = ihdr[17];
    if (depth != 8 || (colour != 2 && colour != 6) || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] != 0) {
        return std::nullopt;
    }
    // Tested before the buffers below are sized from these numbers; a zero width would also divide
    // by zero at the band height.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return damaged("Very large image (corrupt?)");
    }
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes here.
    if (crc32(crc32(0L, Z_NULL, 0), ihdr + 4, 17) != be32(ihdr + 21)) {
        return damaged("Corrupt PNG");
    }
    const std::size_t bpp = colour == 6 ? 4 : 3;
    const std::size_t stride = bpp * width;

    const std::size_t out_stride = std::size_t{width} * 4;
    const std::size_t band_rows = std::max<std::size_t>(1, kBandBytes / out_stride);
    std::vector<unsigned char> band(band_rows * out_stride);
    std::uint32_t band_first = 0;
    // The sink hears of the size before any image data is read, so a call that later fails may
    // already have begun a picture and delivered some bands.
    sink.begin(static_cast<int>(width), static_cast<int>(height));
    // Each raw row is its filter byte, then the row.
    std::vector<unsigned char> rows(2 * (stride + 1), 0);
    unsigned char* cur = rows.data();
    unsigned char* prev = rows.data() + stride + 1;

    Inflater inflater(MAX_WBITS);
    if (!inflater.ok()) {
        return damaged("Out of memory");
    }
    z_stream& zs = inflater.stream();
    std::size_t pos = 8 + 25; // the chunk after IHDR
    std::uint32_t row = 0;
    bool stream_ended = false;
    bool seen_idat = false;
    zs.next_out = cur;
    zs.avail_out = static_cast<uInt>(stride + 1);
    while (row < height) {
        if (zs.avail_in == 0) {
            // The next IDAT chunk's data, its CRC checked.
            if (bytes.size() - pos < 12) {
                return damaged("Corrupt PNG");
            }
            const std::uint32_t length = be32(bytes.data() + pos);
            const unsigned char* type = bytes.data() + pos + 4;
            if (length > bytes.size() - pos - 12) {
                return damaged("Corrupt PNG");
            }
            const unsigned char* data = type + 4;
            if (crc32(crc32(0L, Z_NULL, 0), type, length + 4) != be32(data + length)) {
                return damaged("Corrupt PNG");
            }
            pos += 12 + std::size_t{length};
            if (std::memcmp(type, "IDAT", 4) != 0) {
                // IDAT chunks must follow one another directly, so a different chunk after the
                // first of them ends the image data.
                if (seen_idat || std::memcmp(type, "IEND", 4) == 0) {
                    return damaged("Corrupt PNG"); // the image data ended before the last row
                }
                // Bit 0x20 of the first letter is its case: upper case marks a critical chunk.
                // PLTE is critical too, but in a truecolour picture it is only a suggested palette
                // and can be skipped.
                if ((type[0] & 0x20) == 0 && std::memcmp(type, "PLTE", 4) != 0) {
                    return std::nullopt; // a critical chunk we do not know: let stb judge
                }
                continue;
            }
            seen_idat = true;
            zs.next_in = const_cast<unsigned char*>(data);
            zs.avail_in = length;
            if (length == 0) {
                continue;
            }
        }
        // Reached when the stream ended exactly on a row boundary with rows still due.
        if (stream_ended) {
            return damaged("Corrupt PNG");
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            stream_ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return damaged("Corrupt PNG");
        }
        // A full buffer is one whole raw row. If it is not full, the input ran out first, and the
        // next turn fetches another chunk while zlib keeps its place in the row.
        if (zs.avail_out == 0) {
            unsigned char* out = band.data() + (row - band_first) * out_stride;
            const bool known = bpp == 4 ? unfilter<4>(cur[0], cur + 1, prev + 1, stride)
                                        : unfilter<3>(cur[0], cur + 1, prev + 1, stride);
            if (!known) {
                return damaged("Corrupt PNG");
            }
            if (bpp == 4) {
                to_premultiplied_rgba<4>(cur + 1, out, width);
            } else {
                to_premultiplied_rgba<3>(cur + 1, out, width);
            }
            // The next row's filter needs this row unfiltered but not premultiplied, which is why
            // the conversion wrote to the band and left cur alone.
            std::swap(cur, prev);
            ++row;
            if (row - band_first == band_rows || row == height) {
                // The band is overwritten by the rows that follow, so the pointer shows these rows
                // only during the call. The last band may be shorter than the others.
                sink.rows(static_cast<int>(band_first), static_cast<int>(row - band_first), band.data());
                band_first = row;
            }
            zs.next_out = cur;
            zs.avail_out = static_cast<uInt>(stride + 1);
        } else if (stream_ended) {
            return damaged("Corrupt PNG");
        }
    }
    return Result();
}

} // namespace kestrune

#include "ui/picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// Our largest side, for both decoders: a damaged header cannot ask for gigabytes.
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace kestrune {

namespace {

// --- The common PNG case, decoded on zlib: 8-bit RGB or RGBA, not interlaced.
// One pass per row: inflate, unfilter, then widen and premultiply into a band that
// goes to the sink when full. Fresh memory is slow to touch, and a 2816 x 1536
// picture is 17 MB: streaming bands keeps the working set small and warm. Every
// other PNG (palettes, grey, 16 bits, interlacing) goes to stb_image.

constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Large enough for any picture worth embedding (and OpenGL's usual texture limit),
// small enough that a damaged header cannot ask for more than 256 MB.
constexpr std::uint32_t kMaxSide = STBI_MAX_DIMENSIONS;
constexpr std::size_t kBandBytes = 256 * 1024;

std::uint32_t be32(const unsigned char* p) noexcept
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

unsigned char paeth(int a, int b, int c) noexcept
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) {
        return static_cast<unsigned char>(a);
    }
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

#if defined(__SSE2__)
// Four-byte pixels (RGBA) carry a dependency from each pixel to the next, so the
// speed comes from doing a pixel's four channels at once, in 16-bit lanes.
__m128i load_pixel(const unsigned char* p) noexcept
{
    std::int32_t v = 0;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

void store_pixel(unsigned char* p, __m128i v) noexcept
{
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &packed, 4);
}

__m128i absolute(__m128i x) noexcept
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

__m128i select(__m128i mask, __m128i yes, __m128i no) noexcept
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

void unfilter_paeth4(unsigned char* row, const unsigned char* prev, std::size_t n) noexcept
{
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 4) {
        const __m128i b = load_pixel(prev + i);
        const __m128i x = load_pixel(row + i);
        // p - a = b - c, p - b = a - c, p - c = (b - c) + (a - c)
        const __m128i pa0 = _mm_sub_epi16(b, c);
        const __m128i pb0 = _mm_sub_epi16(a, c);
        const __m128i pa = absolute(pa0);
        const __m128i pb = absolute(pb0);
        const __m128i pc = absolute(_mm_add_epi16(pa0, pb0));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest =
            select(_mm_cmpeq_epi16(pa, smallest), a, select(_mm_cmpeq_epi16(pb, smallest), b, c));
        const __m128i d = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
        store_pixel(row + i, d);
        a = d;
        c = b;
    }
}

void unfilter_average4(unsigned char* row, const unsigned char* prev, std::size_t n) noexcept
{
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 4) {
        const __m128i b = load_pixel(prev + i);
        const __m128i x = load_pixel(row + i);
        const __m128i d = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), _mm_set1_epi16(0xFF));
        store_pixel(row + i, d);
        a = d;
    }
}
#endif

// Undoes one row's filter in place; `prev` is the previous row already unfiltered
// (zeros for the first row). Gives false for an unknown filter type.
template <std::size_t Bpp>
bool unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t n) noexcept
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = Bpp; i < n; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + row[i - Bpp]);
        }
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        }
        return true;
    case 3:
#if defined(__SSE2__)
        if constexpr (Bpp == 4) {
            unfilter_average4(row, prev, n);
            return true;
        }
#endif
        for (std::size_t i = 0; i < Bpp; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + (prev[i] >> 1));
        }
        for (std::size_t i = Bpp; i < n; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
        }
        return true;
    case 4:
#if defined(__SSE2__)
        if constexpr (Bpp == 4) {
            unfilter_paeth4(row, prev, n);
            return true;
        }
#endif
        for (std::size_t i = 0; i < Bpp; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        }
        for (std::size_t i = Bpp; i < n; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
        }
        return true;
    default:
        return false;
    }
}

unsigned char premultiply(unsigned c, unsigned a) noexcept
{
    return static_cast<unsigned char>((c * a + 127) / 255);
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

struct Inflater {
    z_stream zs{};
    bool live = false;
    Inflater() { live = inflateInit(&zs) == Z_OK; }
    ~Inflater()
    {
        if (live) {
            inflateEnd(&zs);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// nullopt: not the common case, let stb_image decode it.
std::optional<std::expected<void, std::string>> decode_common_png(std::span<const unsigned char> bytes,
                                                                 PictureSink& sink)
{
    using Result = std::expected<void, std::string>;
    const auto damaged = [](const char* what) { return std::optional<Result>(std::unexpected(std::string(what))); };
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
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return damaged("Very large image (corrupt?)");
    }
    if (crc32(crc32(0L, Z_NULL, 0), ihdr + 4, 17) != be32(ihdr + 21)) {
        return damaged("Corrupt PNG");
    }
    const std::size_t bpp = colour == 6 ? 4 : 3;
    const std::size_t stride = bpp * width;

    const std::size_t out_stride = std::size_t{width} * 4;
    const std::size_t band_rows = std::max<std::size_t>(1, kBandBytes / out_stride);
    std::vector<unsigned char> band(band_rows * out_stride);
    std::uint32_t band_first = 0;
    sink.begin(static_cast<int>(width), static_cast<int>(height));
    // Each raw row is its filter byte, then the row.
    std::vector<unsigned char> rows(2 * (stride + 1), 0);
    unsigned char* cur = rows.data();
    unsigned char* prev = rows.data() + stride + 1;

    Inflater inflater;
    if (!inflater.live) {
        return damaged("Out of memory");
    }
    z_stream& zs = inflater.zs;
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
                if (seen_idat || std::memcmp(type, "IEND", 4) == 0) {
                    return damaged("Corrupt PNG"); // the image data ended before the last row
                }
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
        if (stream_ended) {
            return damaged("Corrupt PNG");
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            stream_ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return damaged("Corrupt PNG");
        }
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
            std::swap(cur, prev);
            ++row;
            if (row - band_first == band_rows || row == height) {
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

// Collects the bands into one picture.
class WholePicture final : public PictureSink {
public:
    void begin(int width, int height) override
    {
        picture.width = width;
        picture.height = height;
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

std::expected<void, std::string> decode_picture(std::span<const unsigned char> bytes, PictureSink& sink)
{
    if (auto common = decode_common_png(bytes, sink)) {
        return std::move(*common);
    }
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

std::expected<Picture, std::string> decode_picture(std::span<const unsigned char> bytes)
{
    WholePicture whole;
    auto decoded = decode_picture(bytes, whole);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    if (!whole.picture.pixels) {
        return std::unexpected(std::string("Out of memory"));
    }
    return std::move(whole.picture);
}

} // namespace kestrune

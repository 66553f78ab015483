// The painter: ImGui's triangles and rectangles into a canvas, each pixel from its own
// centre (SSE2 four pixels at a time where the target has it). The frame cache
// (soft_frame_cache.cpp) paints through it; the textures it samples are made in
// soft_texture.cpp, the background's disc shapes painted in soft_discs.cpp.
#include "render/soft_raster.h"
#include "render/soft_painting.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

using soft_painting::PixelBox;
using soft_painting::Tap;
using soft_painting::first_centre_at;
using soft_painting::add_saturated;
using soft_painting::kLanes;
using soft_painting::canvas_colour;
using soft_painting::over;
using soft_painting::over_unbranched;
using soft_painting::primitive_size;
using soft_painting::scale_pixel;
#if defined(__SSE2__)
using soft_painting::div255;
using soft_painting::over4;
#endif

namespace {

// a + (b - a) x f / 256 per channel, f in 0..256.
inline std::uint32_t lerp_pixel(std::uint32_t a, std::uint32_t b, std::uint32_t f) noexcept
{
    if (f == 0 || a == b) {
        return a;
    }
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f) >> 8) & kLanes;
    const std::uint32_t ag = (((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f) & ~kLanes;
    return rb | ag;
}

inline unsigned channel_product(std::uint32_t a, std::uint32_t b, int shift) noexcept
{
    const unsigned t = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) + 128u;
    return (t + (t >> 8)) >> 8;
}

// Texel x vertex colour, channel by channel (both premultiplied), with the
// shortcuts that cover nearly every pixel: a white colour, a grey texel (the font
// atlas), a grey colour.
inline std::uint32_t modulate(std::uint32_t texel, std::uint32_t colour) noexcept
{
    if (colour == 0xFFFFFFFFu) {
        return texel;
    }
    const std::uint32_t ta = texel >> 24;
    if (texel == ta * 0x01010101u) {
        return scale_pixel(colour, ta);
    }
    const std::uint32_t ca = colour >> 24;
    if (colour == ca * 0x01010101u) {
        return scale_pixel(texel, ca);
    }
    return (channel_product(texel, colour, 24) << 24) | (channel_product(texel, colour, 16) << 16) |
           (channel_product(texel, colour, 8) << 8) | channel_product(texel, colour, 0);
}

// std::floor without the library's general sequence, for the coordinates met here:
// exact while a float still has a fraction (|x| < 2^23), the library's beyond.
inline float floor_of(float x) noexcept
{
    if (!(std::fabs(x) < 8388608.0f)) {
        return std::floor(x);
    }
    const float whole = static_cast<float>(static_cast<int>(x));
    return whole > x ? whole - 1.0f : whole;
}

inline Tap tap(float t, int size) noexcept
{
    const float x = t * static_cast<float>(size) - 0.5f;
    const float base = floor_of(x);
    std::uint32_t weight = static_cast<std::uint32_t>((x - base) * 256.0f + 0.5f);
    // A weight rounded up to 256 is the next texel's (without a branch: texture
    // coordinates come in no order one could foresee).
    const int first = static_cast<int>(base) + static_cast<int>(weight >> 8);
    weight &= 255u;
    const int last = size - 1;
    return Tap{std::clamp(first, 0, last), std::clamp(first + 1, 0, last), weight};
}

inline std::uint32_t sample(const SoftTexture& texture, const Tap& tx, const Tap& ty) noexcept
{
    const std::uint32_t* row0 = texture.pixels.data() + static_cast<std::size_t>(ty.first) * texture.width;
    const std::uint32_t top = lerp_pixel(row0[tx.first], row0[tx.second], tx.weight);
    if (ty.weight == 0) {
        return top;
    }
    const std::uint32_t* row1 = texture.pixels.data() + static_cast<std::size_t>(ty.second) * texture.width;
    return lerp_pixel(top, lerp_pixel(row1[tx.first], row1[tx.second], tx.weight), ty.weight);
}

#if defined(__SSE2__)
// One textured pixel: filtered from its four texels (vertical step first), times
// the colour (`tint`: its channels in 16-bit lanes; `white`: it is 0xFFFFFFFF), over
// `under`. The same arithmetic as sample/modulate/over in 16-bit lanes, so a channel
// may differ from theirs by one.
template <bool kOpaqueShortcut = true>
inline std::uint32_t filtered_over(const std::uint32_t* row0, const std::uint32_t* row1, const Tap& tx,
                                   std::uint32_t fy, __m128i tint, bool white, std::uint32_t under) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row0[tx.first])),
                                                             _mm_cvtsi32_si128(static_cast<int>(row0[tx.second]))),
                                          zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row1[tx.first])),
                           _mm_cvtsi32_si128(static_cast<int>(row1[tx.second]))),
        zero);
    const __m128i both =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                     _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
                       8);
    const short f = static_cast<short>(tx.weight);
    const short g = static_cast<short>(256 - tx.weight);
    __m128i texel = _mm_mullo_epi16(both, _mm_set_epi16(f, f, f, f, g, g, g, g));
    texel = _mm_srli_epi16(_mm_add_epi16(texel, _mm_srli_si128(texel, 8)), 8);
    if (!white) {
        texel = div255(_mm_add_epi16(_mm_mullo_epi16(texel, tint), _mm_set1_epi16(128)));
    }
    if (kOpaqueShortcut && _mm_extract_epi16(texel, 3) == 255) {
        // Opaque (the pictures, nearly everywhere): what was there does not count.
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(texel, texel)));
    }
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflelo_epi16(texel, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128i below = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(under)), zero);
    const __m128i sum =
        _mm_add_epi16(texel, div255(_mm_add_epi16(_mm_mullo_epi16(below, keep), _mm_set1_epi16(128))));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}

inline __m128i tint_of(std::uint32_t colour) noexcept
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour)), _mm_setzero_si128());
}
#endif

// One textured pixel, filtered, times the colour, over `under`.
inline std::uint32_t textured_over(const SoftTexture& texture, const Tap& tx, const Tap& ty, std::uint32_t colour,
                                   std::uint32_t under) noexcept
{
#if defined(__SSE2__)
    const std::uint32_t* row0 = texture.pixels.data() + static_cast<std::size_t>(ty.first) * texture.width;
    const std::uint32_t* row1 = texture.pixels.data() + static_cast<std::size_t>(ty.second) * texture.width;
    // No shortcuts: a triangle's texels (an outline's line, clear around it) are
    // clear, partly covered or opaque in no order a branch could foresee, and the
    // arithmetic gives `under` for four clear texels and the texel for an opaque one.
    return filtered_over<false>(row0, row1, tx, ty.weight, tint_of(colour), colour == 0xFFFFFFFFu, under);
#else
    return over(modulate(sample(texture, tx, ty), colour), under);
#endif
}

// One row of a textured rectangle: each pixel filtered from its four texels, times
// the colour, over what is there.
void paint_row(std::uint32_t* out, const Tap* columns, std::size_t count, const std::uint32_t* row0,
               const std::uint32_t* row1, std::uint32_t fy, std::uint32_t colour, bool skip_clear) noexcept
{
#if defined(__SSE2__)
    const bool white = colour == 0xFFFFFFFFu;
    const __m128i tint = tint_of(colour);
#endif
    for (std::size_t i = 0; i < count; ++i) {
        const Tap& tx = columns[i];
        // Four clear texels (most of a glyph's box) leave the pixel as it is.
        if (skip_clear && (row0[tx.first] | row0[tx.second] | row1[tx.first] | row1[tx.second]) == 0) {
            continue;
        }
#if defined(__SSE2__)
        // Opaque pictures take a shortcut; glyphs, opaque here and not there in no
        // foreseeable order, do not.
        out[i] = skip_clear ? filtered_over<false>(row0, row1, tx, fy, tint, white, out[i])
                            : filtered_over<true>(row0, row1, tx, fy, tint, white, out[i]);
#else
        const std::uint32_t top = lerp_pixel(row0[tx.first], row0[tx.second], tx.weight);
        const std::uint32_t texel = lerp_pixel(top, lerp_pixel(row1[tx.first], row1[tx.second], tx.weight), fy);
        out[i] = over(modulate(texel, colour), out[i]);
#endif
    }
}

#if defined(__SSE2__)
// One row of a textured rectangle drawn at the texture's own size (glyphs, mostly):
// pixel i filters texels i and i + 1 of `row0` and `row1` with the same weights
// everywhere, so four pixels go at once with paint_row's arithmetic. Paints the
// first count rounded down to four pixels and returns how many; texels [0, that]
// of both rows are read.
std::size_t paint_unit_row(std::uint32_t* out, const std::uint32_t* row0, const std::uint32_t* row1, std::size_t count,
                    std::uint32_t fx, std::uint32_t fy, std::uint32_t colour, bool skip_clear) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i down = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i up = _mm_set1_epi16(static_cast<short>(256 - fy));
    const __m128i right = _mm_set1_epi16(static_cast<short>(fx));
    const __m128i left = _mm_set1_epi16(static_cast<short>(256 - fx));
    const bool white = colour == 0xFFFFFFFFu;
    const __m128i one_tint = tint_of(colour);
    const __m128i tint = _mm_unpacklo_epi64(one_tint, one_tint);
    // Two pixels in 16-bit lanes: filtered, tinted, over what is there. Clear texels
    // leave it as it was, opaque ones replace it, by the arithmetic alone.
    const auto two = [&](__m128i a0, __m128i b0, __m128i a1, __m128i b1, __m128i under) {
        const __m128i a = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a0, up), _mm_mullo_epi16(a1, down)), 8);
        const __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b0, up), _mm_mullo_epi16(b1, down)), 8);
        __m128i texel = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, left), _mm_mullo_epi16(b, right)), 8);
        if (!white) {
            texel = div255(_mm_add_epi16(_mm_mullo_epi16(texel, tint), round));
        }
        const __m128i keep = _mm_sub_epi16(
            full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(texel, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3)));
        return _mm_add_epi16(texel, div255(_mm_add_epi16(_mm_mullo_epi16(under, keep), round)));
    };
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const auto load = [](const std::uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        const __m128i a0 = load(row0 + i);
        const __m128i b0 = load(row0 + i + 1);
        const __m128i a1 = load(row1 + i);
        const __m128i b1 = load(row1 + i + 1);
        if (skip_clear &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(_mm_or_si128(a0, b0), _mm_or_si128(a1, b1)), zero)) ==
                0xFFFF) {
            continue;
        }
        auto* at = reinterpret_cast<__m128i*>(out + i);
        const __m128i under = _mm_loadu_si128(at);
        const __m128i low = two(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(a1, zero),
                                _mm_unpacklo_epi8(b1, zero), _mm_unpacklo_epi8(under, zero));
        const __m128i high = two(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(a1, zero),
                                 _mm_unpackhi_epi8(b1, zero), _mm_unpackhi_epi8(under, zero));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
    return i;
}
#endif

class Painter {
public:
    // `columns`: scratch for the filtering taps, kept by the caller across painters.
    Painter(const SoftCanvas& canvas, const SoftTexture* texture, PixelBox box, std::vector<Tap>& columns)
        : canvas_(canvas), texture_(texture), box_(box), columns_(columns)
#if defined(__SSE2__)
          ,
          box_low_(_mm_setr_ps(static_cast<float>(box.x0), static_cast<float>(box.y0), static_cast<float>(box.x0),
                               static_cast<float>(box.y0))),
          box_high_(_mm_setr_ps(static_cast<float>(box.x1), static_cast<float>(box.y1), static_cast<float>(box.x1),
                                static_cast<float>(box.y1)))
#endif
    {
    }

    // An axis-aligned rectangle of one colour whose texture coordinates run along
    // its axes: ImGui's rectangles, pictures and glyphs.
    void rectangle(const ImDrawVert& top_left, const ImDrawVert& bottom_right)
    {
        const ImVec2 p0 = top_left.pos;
        const ImVec2 p1 = bottom_right.pos;
        const int x0 = std::max(box_.x0, first_centre_at(std::min(p0.x, p1.x)));
        const int x1 = std::min(box_.x1, first_centre_at(std::max(p0.x, p1.x)));
        const int y0 = std::max(box_.y0, first_centre_at(std::min(p0.y, p1.y)));
        const int y1 = std::min(box_.y1, first_centre_at(std::max(p0.y, p1.y)));
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        const std::uint32_t colour = canvas_colour(top_left.col);
        const bool flat = top_left.uv.x == bottom_right.uv.x && top_left.uv.y == bottom_right.uv.y;
        if (texture_ == nullptr || flat) {
            std::uint32_t source = colour;
            if (texture_ != nullptr) {
                source = modulate(sample(*texture_, tap(top_left.uv.x, texture_->width),
                                         tap(top_left.uv.y, texture_->height)),
                                  colour);
            }
            fill(x0, x1, y0, y1, source);
            return;
        }
        // The filtering taps of each column are the same on every row.
        const float du = (bottom_right.uv.x - top_left.uv.x) / (p1.x - p0.x);
        const float dv = (bottom_right.uv.y - top_left.uv.y) / (p1.y - p0.y);
        columns_.resize(static_cast<std::size_t>(x1 - x0));
        for (int x = x0; x < x1; ++x) {
            columns_[static_cast<std::size_t>(x - x0)] =
                tap(top_left.uv.x + (static_cast<float>(x) + 0.5f - p0.x) * du, texture_->width);
        }
#if defined(__SSE2__)
        // At the texture's own size every column's taps are one texel on from the
        // last's, with one weight: then a row is filtered four pixels at a time.
        bool unit = true;
        const Tap first = columns_.front();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const Tap& c = columns_[i];
            unit &= (c.first == first.first + static_cast<int>(i)) & (c.second == c.first + 1) &
                    (c.weight == first.weight);
        }
#endif
        for (int y = y0; y < y1; ++y) {
            const Tap ty = tap(top_left.uv.y + (static_cast<float>(y) + 0.5f - p0.y) * dv, texture_->height);
            const std::uint32_t* texels = texture_->pixels.data();
            const auto width = static_cast<std::size_t>(texture_->width);
#if defined(__SSE2__)
            // The last one to three pixels of a row take paint_row, as any other row.
            const std::size_t done =
                unit ? paint_unit_row(&canvas_.at(x0, y), texels + ty.first * width + first.first,
                                      texels + ty.second * width + first.first, columns_.size(), first.weight,
                                      ty.weight, colour, texture_->clear_texels)
                     : 0;
#else
            const std::size_t done = 0;
#endif
            paint_row(&canvas_.at(x0, y) + done, columns_.data() + done, columns_.size() - done,
                      texels + ty.first * width, texels + ty.second * width, ty.weight, colour,
                      texture_->clear_texels);
        }
    }

    void triangle(const ImDrawVert& a, const ImDrawVert& b0, const ImDrawVert& c0)
    {
        const ImDrawVert* b = &b0;
        const ImDrawVert* c = &c0;
        float area = edge(a.pos, b->pos, c->pos.x, c->pos.y);
        if (area == 0.0f || !std::isfinite(area)) {
            return;
        }
        // Counter-clockwise on the canvas, whichever way it came.
        const bool turned = area < 0.0f;
        b = turned ? &c0 : &b0;
        c = turned ? &b0 : &c0;
        area = std::fabs(area);
#if defined(__SSE2__)
        // The pixel box of all four sides at once. The corners are finite (the area
        // is); clamped into the box first, which first_centre_at keeps (it rises, and
        // takes a whole number to itself), they are small enough for its fast form.
        const auto corner = [](const ImDrawVert& vertex) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&vertex.pos)));
        };
        const __m128 lowest = _mm_min_ps(_mm_min_ps(corner(a), corner(*b)), corner(*c));
        const __m128 highest = _mm_max_ps(_mm_max_ps(corner(a), corner(*b)), corner(*c));
        const __m128 at = _mm_sub_ps(
            _mm_min_ps(_mm_max_ps(_mm_movelh_ps(lowest, highest), box_low_), box_high_), _mm_set1_ps(0.5f));
        const __m128i whole = _mm_cvttps_epi32(at);
        int sides[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sides),
                        _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), at))));
        const int x0 = sides[0];
        const int y0 = sides[1];
        const int x1 = sides[2];
        const int y1 = sides[3];
#else
        const int x0 = std::max(box_.x0, first_centre_at(std::min({a.pos.x, b->pos.x, c->pos.x})));
        const int x1 = std::min(box_.x1, first_centre_at(std::max({a.pos.x, b->pos.x, c->pos.x})));
        const int y0 = std::max(box_.y0, first_centre_at(std::min({a.pos.y, b->pos.y, c->pos.y})));
        const int y1 = std::min(box_.y1, first_centre_at(std::max({a.pos.y, b->pos.y, c->pos.y})));
#endif
        if (x0 >= x1 || y0 >= y1) {
            return;
        }
        const bool one_colour = a.col == b->col && a.col == c->col;
        const bool flat = texture_ == nullptr || (a.uv.x == b->uv.x && a.uv.x == c->uv.x && a.uv.y == b->uv.y &&
                                                   a.uv.y == c->uv.y);
        std::uint32_t texel = 0xFFFFFFFFu;
        if (flat && texture_ != nullptr) {
            // Nearly every untextured shape samples the atlas's one white texel.
            if (a.uv.x != flat_uv_.x || a.uv.y != flat_uv_.y || !flat_sampled_) {
                flat_uv_ = a.uv;
                flat_texel_ = sample(*texture_, tap(a.uv.x, texture_->width), tap(a.uv.y, texture_->height));
                flat_sampled_ = true;
            }
            texel = flat_texel_;
        }
        const std::uint32_t colour_a = canvas_colour(a.col);
        const std::uint32_t solid = modulate(texel, colour_a);
        // Pixels on an edge belong to one triangle only: the top-left rule.
        const Edge e0 = make_edge(b->pos, c->pos);
        const Edge e1 = make_edge(c->pos, a.pos);
        const Edge e2 = make_edge(a.pos, b->pos);
        const float inv_area = 1.0f / area;
        // What a triangle is decides how its pixels are shaded: one colour without a
        // texture (kSolid), colours blended without one (a fringe fading out), or
        // textured. Handed in as a constant, each loop keeps only its own kind's work.
        constexpr int kSolid = 0;
        constexpr int kBlended = 1;
        constexpr int kTextured = 2;
        const int kind = one_colour && flat ? kSolid : flat ? kBlended : kTextured;
        const auto shade = [&](int x, int y, float w0, float w1, auto of_kind) __attribute__((always_inline)) {
            std::uint32_t& out = canvas_.at(x, y);
            if (of_kind == kSolid) {
                out = over(solid, out);
                return;
            }
            const float l0 = w0 * inv_area;
            const float l1 = w1 * inv_area;
            const float l2 = 1.0f - l0 - l1;
            const std::uint32_t colour = one_colour ? colour_a : mix(a.col, b->col, c->col, l0, l1, l2);
            if (of_kind == kBlended) {
                out = over_unbranched(modulate(texel, colour), out);
                return;
            }
            const float u = l0 * a.uv.x + l1 * b->uv.x + l2 * c->uv.x;
            const float v = l0 * a.uv.y + l1 * b->uv.y + l2 * c->uv.y;
            out = textured_over(*texture_, tap(u, texture_->width), tap(v, texture_->height), colour, out);
        };
#if defined(__SSE2__)
        // Four pixels' edge functions at a time, each lane the very arithmetic of
        // Edge::at: most of a thin triangle's box is outside it, and is passed over
        // four pixels per test.
        const __m128 first_centres = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
        const __m128 four = _mm_set1_ps(4.0f);
        const __m128 right_end = _mm_set1_ps(static_cast<float>(x1));
        const EdgeLanes l0s(e0);
        const EdgeLanes l1s(e1);
        const EdgeLanes l2s(e2);
        // One colour without a texture is blended four pixels at once; the rest pixel
        // by pixel.
        const auto rows = [&](auto of_kind) {
            const __m128i solid4 = _mm_set1_epi32(static_cast<int>(solid));
            const __m128i keep4 = _mm_set1_epi16(static_cast<short>(255 - (solid >> 24)));
            for (int y = y0; y < y1; ++y) {
                const float py = static_cast<float>(y) + 0.5f;
                const __m128 r0 = _mm_set1_ps(e0.delta.x * (py - e0.from.y));
                const __m128 r1 = _mm_set1_ps(e1.delta.x * (py - e1.from.y));
                const __m128 r2 = _mm_set1_ps(e2.delta.x * (py - e2.from.y));
                // Pixel centres x + 0.5 to x + 3.5, exact in floats at any canvas size.
                __m128 px = _mm_add_ps(_mm_set1_ps(static_cast<float>(x0)), first_centres);
                for (int x = x0; x < x1; x += 4, px = _mm_add_ps(px, four)) {
                    const __m128 w0 = l0s.at(r0, px);
                    const __m128 w1 = l1s.at(r1, px);
                    const __m128 w2 = l2s.at(r2, px);
                    const __m128 covered = _mm_and_ps(_mm_and_ps(l0s.covers(w0), l1s.covers(w1)),
                                                      _mm_and_ps(l2s.covers(w2), _mm_cmplt_ps(px, right_end)));
                    int inside = _mm_movemask_ps(covered);
                    if (inside == 0) {
                        continue;
                    }
                    if constexpr (of_kind == kSolid) {
                        if (x + 4 <= canvas_.width) {
                            // Four pixels at once; the uncovered keep what they had.
                            std::uint32_t* out = &canvas_.at(x, y);
                            const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
                            const __m128i mask = _mm_castps_si128(covered);
                            const __m128i painted = over4(solid4, keep4, under);
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                             _mm_or_si128(_mm_and_si128(mask, painted), _mm_andnot_si128(mask, under)));
                            continue;
                        }
                    }
                    alignas(16) float l0[4];
                    alignas(16) float l1[4];
                    _mm_store_ps(l0, w0);
                    _mm_store_ps(l1, w1);
                    for (; inside != 0; inside &= inside - 1) {
                        const int k = __builtin_ctz(static_cast<unsigned>(inside));
                        shade(x + k, y, l0[k], l1[k], of_kind);
                    }
                }
            }
        };
        if (kind == kSolid) {
            rows(std::integral_constant<int, kSolid>{});
        } else if (kind == kBlended) {
            rows(std::integral_constant<int, kBlended>{});
        } else {
            rows(std::integral_constant<int, kTextured>{});
        }
#else
        for (int y = y0; y < y1; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            for (int x = x0; x < x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float w0 = e0.at(px, py);
                const float w1 = e1.at(px, py);
                const float w2 = e2.at(px, py);
                if (e0.covers(w0) && e1.covers(w1) && e2.covers(w2)) {
                    shade(x, y, w0, w1, kind);
                }
            }
        }
#endif
    }

private:
    struct Edge {
        ImVec2 from;
        ImVec2 delta;
        bool top_left;
        [[nodiscard]] float at(float x, float y) const noexcept
        {
            return delta.x * (y - from.y) - delta.y * (x - from.x);
        }
        [[nodiscard]] bool covers(float w) const noexcept { return w > 0.0f || (w == 0.0f && top_left); }
    };

#if defined(__SSE2__)
    // An edge for four pixels of one row at a time, its constants in every lane once
    // per triangle. Edge::covers as one comparison: w > 0 is w >= the least positive
    // float, so a pixel is covered where w >= 0 on a top-left edge and w >= that
    // least float on any other (NaN nowhere).
    struct EdgeLanes {
        explicit EdgeLanes(const Edge& edge)
            : delta_y(_mm_set1_ps(edge.delta.y)), from_x(_mm_set1_ps(edge.from.x)),
              least(_mm_set1_ps(edge.top_left ? 0.0f : std::numeric_limits<float>::denorm_min()))
        {
        }
        // Edge::at's arithmetic; `row` is delta.x x (y - from.y).
        [[nodiscard]] __m128 at(__m128 row, __m128 x) const noexcept
        {
            return _mm_sub_ps(row, _mm_mul_ps(delta_y, _mm_sub_ps(x, from_x)));
        }
        [[nodiscard]] __m128 covers(__m128 w) const noexcept { return _mm_cmple_ps(least, w); }
        __m128 delta_y;
        __m128 from_x;
        __m128 least;
    };
#endif

    static float edge(ImVec2 a, ImVec2 b, float x, float y) noexcept
    {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }

    // Inside lies where the edge function is positive (y grows downwards): a top
    // edge runs rightwards, a left edge upwards.
    static Edge make_edge(ImVec2 from, ImVec2 to) noexcept
    {
        const ImVec2 delta(to.x - from.x, to.y - from.y);
        // Bitwise, not short-circuit: which way a fringe's edge runs is a coin toss.
        return Edge{from, delta, static_cast<bool>(((delta.y == 0.0f) & (delta.x > 0.0f)) | (delta.y < 0.0f))};
    }

    static std::uint32_t mix(ImU32 a, ImU32 b, ImU32 c, float l0, float l1, float l2) noexcept
    {
#if defined(__SSE2__)
        // The four channels at once, each lane the arithmetic of the loop below.
        const __m128i zero = _mm_setzero_si128();
        const auto channels = [zero](ImU32 colour) {
            const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
        };
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l0), channels(a)),
                                                 _mm_mul_ps(_mm_set1_ps(l1), channels(b))),
                                      _mm_mul_ps(_mm_set1_ps(l2), channels(c)));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_add_ps(sum, _mm_set1_ps(0.5f)), _mm_setzero_ps()),
                                          _mm_set1_ps(255.0f));
        const __m128i words = _mm_cvttps_epi32(clamped);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, zero), zero);
        return canvas_colour(static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)));
#else
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const float v = l0 * static_cast<float>((a >> shift) & 0xFFu) +
                            l1 * static_cast<float>((b >> shift) & 0xFFu) +
                            l2 * static_cast<float>((c >> shift) & 0xFFu);
            out |= static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << shift;
        }
        return canvas_colour(out);
#endif
    }

    void fill(int x0, int x1, int y0, int y1, std::uint32_t source) const noexcept
    {
        if (source == 0) {
            return;
        }
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* out = &canvas_.at(x0, y);
            if ((source >> 24) == 255) {
                std::fill(out, out + (x1 - x0), source);
                continue;
            }
            const std::uint32_t keep = 255 - (source >> 24);
            for (int x = x0; x < x1; ++x, ++out) {
                *out = add_saturated(source, scale_pixel(*out, keep));
            }
        }
    }

    const SoftCanvas& canvas_;
    const SoftTexture* texture_;
    PixelBox box_;
    std::vector<Tap>& columns_;
#if defined(__SSE2__)
    __m128 box_low_;  // x0, y0, x0, y0 of the box
    __m128 box_high_; // x1, y1, x1, y1
#endif
    ImVec2 flat_uv_;
    std::uint32_t flat_texel_ = 0;
    bool flat_sampled_ = false;
};

} // namespace

void soft_clear(const SoftCanvas& canvas, std::uint32_t pixel) noexcept
{
    for (int y = 0; y < canvas.height; ++y) {
        std::uint32_t* row = &canvas.at(0, y);
        std::fill(row, row + canvas.width, pixel);
    }
}

namespace {

void paint_primitives(Painter& painter, const ImDrawVert* v, const ImDrawIdx* idx, unsigned first, unsigned end)
{
    for (unsigned i = first; i + 3 <= end;) {
        if (primitive_size(v, idx, i, end) == 6) {
            painter.rectangle(v[idx[i]], v[idx[i + 2]]);
            i += 6;
            continue;
        }
        painter.triangle(v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]);
        i += 3;
    }
}

} // namespace

namespace soft_painting {

PixelBox clip_box(const ImDrawCmd& cmd, ImVec2 origin, ImVec2 scale, const SoftCanvas& canvas) noexcept
{
    const auto clip_at = [](float at, float from_at, float s) { return static_cast<int>((at - from_at) * s); };
    return PixelBox{std::max(0, clip_at(cmd.ClipRect.x, origin.x, scale.x)),
                    std::max(0, clip_at(cmd.ClipRect.y, origin.y, scale.y)),
                    std::min(canvas.width, clip_at(cmd.ClipRect.z, origin.x, scale.x)),
                    std::min(canvas.height, clip_at(cmd.ClipRect.w, origin.y, scale.y))};
}

void place_vertices(const ImDrawList& list, ImVec2 origin, ImVec2 scale, ImDrawVert* out) noexcept
{
    for (const ImDrawVert& v : list.VtxBuffer) {
        *out = v;
        out->pos = ImVec2((v.pos.x - origin.x) * scale.x, (v.pos.y - origin.y) * scale.y);
        ++out;
    }
}

void paint_commands(const ImDrawData& draw_data, const SoftCanvas& canvas, int first_list, int first_command,
                    int only_to, const PixelBox* within)
{
    const ImVec2 origin = draw_data.DisplayPos;
    const ImVec2 scale = draw_data.FramebufferScale;
    std::vector<ImDrawVert> vertices;
    std::vector<DiscShape> placed;
    std::vector<Tap> columns;
    for (int l = first_list; l < draw_data.CmdListsCount; ++l) {
        const ImDrawList& list = *draw_data.CmdLists[l];
        const int from = l == first_list ? first_command : 0;
        if (from >= list.CmdBuffer.Size) {
            continue;
        }
        // Positions in canvas pixels, once per list.
        vertices.resize(static_cast<std::size_t>(list.VtxBuffer.Size));
        place_vertices(list, origin, scale, vertices.data());
        const int to = only_to >= 0 ? std::min(only_to, list.CmdBuffer.Size) : list.CmdBuffer.Size;
        for (int c = from; c < to; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            const std::vector<DiscShape>* discs = disc_shapes_of(cmd);
            if (cmd.UserCallback != nullptr && discs == nullptr) {
                continue;
            }
            PixelBox box = clip_box(cmd, origin, scale, canvas);
            if (within != nullptr) {
                box = PixelBox{std::max(box.x0, within->x0), std::max(box.y0, within->y0), std::min(box.x1, within->x1),
                               std::min(box.y1, within->y1)};
            }
            if (box.empty()) {
                continue;
            }
            if (discs != nullptr) {
                placed.clear();
                for (const DiscShape& disc : *discs) {
                    placed.push_back(placed_disc(disc, origin, scale));
                }
                paint_discs(canvas, box, placed.data(), placed.size());
                continue;
            }
            Painter painter(canvas, static_cast<const SoftTexture*>(cmd.GetTexID()), box, columns);
            paint_primitives(painter, vertices.data() + cmd.VtxOffset, list.IdxBuffer.Data + cmd.IdxOffset, 0,
                             cmd.ElemCount);
        }
        if (only_to >= 0) {
            return;
        }
    }
}

void copy_canvas(const SoftCanvas& from, const SoftCanvas& to) noexcept
{
    for (int y = 0; y < from.height; ++y) {
        copy_pixels(&to.at(0, y), &from.at(0, y), static_cast<std::size_t>(from.width));
    }
}

void paint_range(const SoftCanvas& canvas, const SoftTexture* texture, PixelBox box, const ImDrawVert* v,
                 const ImDrawIdx* idx, unsigned first, unsigned end, std::vector<Tap>& taps)
{
    Painter painter(canvas, texture, box, taps);
    paint_primitives(painter, v, idx, first, end);
}

} // namespace soft_painting

void soft_render(const ImDrawData& draw_data, const SoftCanvas& canvas)
{
    soft_painting::paint_commands(draw_data, canvas, 0, 0);
}

} // namespace kestrune

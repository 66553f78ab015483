// The background's discs as the CPU renderer takes them (DiscShapes): each a circle
// painted from its own centre with ImGui's ramps, a body and its rim in one pass. The
// frame cache (soft_frame_cache.cpp) groups and hashes them; soft_raster.cpp paints
// them where it meets their command in a whole frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/soft_painting.h"
#include "render/soft_raster.h"

namespace kestrune {

using soft_painting::canvas_colour;
using soft_painting::first_centre_at;
using soft_painting::over;
using soft_painting::PixelBox;
using soft_painting::scale_pixel;
#if defined(__SSE2__)
using soft_painting::div255;
using soft_painting::over4;
#endif

void soft_disc_shapes(const ImDrawList*, const ImDrawCmd*) {}

namespace {

// One disc shape's ramp: a filled disc's coverage is edge - d, an outline's
// edge - |d - line|, for d a pixel centre's distance from the centre.
struct DiscRamp {
    bool filled = true;
    float edge = 0.0f;
    float line = 0.0f;
    std::uint32_t colour = 0; // canvas order, premultiplied
};

// One row of `kCount` shapes of one centre (a body and its rim) from pixel `from` to
// `to`, in order, each pixel covered as far as its centre lies within each ramp (dy2:
// the row's distance from the centre, squared). The lanes below compute exactly what
// the loop after them does, which paints the last pixels of the run (no write
// reaches past it: the pixels after it may be another thread's).
template <int kCount>
void disc_ramp(std::uint32_t* row, int from, int to, float cx, float dy2, const DiscRamp* ramps) noexcept
{
    int x = from;
#if defined(__SSE2__)
    const __m128 centres = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    const __m128 centre_x = _mm_set1_ps(cx);
    const __m128 across = _mm_set1_ps(dy2);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi16(255);
    __m128i tints[kCount];
    for (int k = 0; k < kCount; ++k) {
        tints[k] = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(ramps[k].colour)), zero);
    }
    // scale_pixel and over() of two pixels in 16-bit lanes, `cover` their coverage in
    // every lane of each: the same rounding, so the same pixels.
    const auto blend = [&](__m128i tint, __m128i cover, __m128i under) {
        const __m128i source = div255(_mm_add_epi16(_mm_mullo_epi16(tint, cover), round));
        const __m128i keep = _mm_sub_epi16(
            full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3)));
        return std::pair{source, div255(_mm_add_epi16(_mm_mullo_epi16(under, keep), round))};
    };
    for (; x + 4 <= to; x += 4) {
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(x)), centres), centre_x);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), across));
        auto* at = reinterpret_cast<__m128i*>(row + x);
        __m128i pixels = zero;
        bool loaded = false;
        for (int k = 0; k < kCount; ++k) {
            const DiscRamp& ramp = ramps[k];
            const __m128 edge = _mm_set1_ps(ramp.edge);
            const __m128 left = ramp.filled ? _mm_sub_ps(edge, d)
                                            : _mm_sub_ps(edge, _mm_andnot_ps(sign, _mm_sub_ps(d, _mm_set1_ps(ramp.line))));
            const __m128 cover = _mm_min_ps(_mm_max_ps(left, _mm_setzero_ps()), _mm_set1_ps(1.0f));
            const __m128i bytes =
                _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(bytes, zero)) == 0xFFFF) {
                continue;
            }
            if (!loaded) {
                pixels = _mm_loadu_si128(at);
                loaded = true;
            }
            // Each pixel's coverage in its four channels' lanes: c0 c0 c0 c0 c1 c1 c1 c1, then c2 and c3.
            const __m128i pairs = _mm_unpacklo_epi16(_mm_packs_epi32(bytes, bytes), _mm_packs_epi32(bytes, bytes));
            const auto [source_low, kept_low] =
                blend(tints[k], _mm_unpacklo_epi32(pairs, pairs), _mm_unpacklo_epi8(pixels, zero));
            const auto [source_high, kept_high] =
                blend(tints[k], _mm_unpackhi_epi32(pairs, pairs), _mm_unpackhi_epi8(pixels, zero));
            pixels = _mm_adds_epu8(_mm_packus_epi16(source_low, source_high), _mm_packus_epi16(kept_low, kept_high));
        }
        if (loaded) {
            _mm_storeu_si128(at, pixels);
        }
    }
#endif
    for (; x < to; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f) - cx;
        const float d = std::sqrt(dx * dx + dy2);
        for (int k = 0; k < kCount; ++k) {
            const DiscRamp& ramp = ramps[k];
            const float left = ramp.filled ? ramp.edge - d : ramp.edge - std::fabs(d - ramp.line);
            const float cover = std::min(std::max(left, 0.0f), 1.0f);
            const auto byte = static_cast<std::uint32_t>(cover * 255.0f + 0.5f);
            if (byte != 0) {
                row[x] = over(scale_pixel(ramp.colour, byte), row[x]);
            }
        }
    }
}

// A run of pixels wholly inside a filled disc: over() of its colour, as disc_ramp
// gives them at full coverage.
void disc_fill(std::uint32_t* out, int count, std::uint32_t colour) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i source = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(at, over4(source, keep, _mm_loadu_si128(at)));
    }
#endif
    for (; i < count; ++i) {
        out[i] = over(colour, out[i]);
    }
}

} // namespace

namespace soft_painting {

DiscShape placed_disc(const DiscShape& disc, ImVec2 origin, ImVec2 scale) noexcept
{
    return DiscShape{(disc.x - origin.x) * scale.x, (disc.y - origin.y) * scale.y, disc.radius * scale.x,
                     disc.stroke * scale.x, disc.colour};
}

float disc_reach(const DiscShape& disc) noexcept
{
    // What ImGui's AddCircle and AddCircleFilled draw nothing of.
    if ((disc.colour & IM_COL32_A_MASK) == 0 || !(disc.radius >= 0.5f) || !std::isfinite(disc.radius) ||
        !std::isfinite(disc.x) || !std::isfinite(disc.y) || !std::isfinite(disc.stroke)) {
        return 0.0f;
    }
    // An outline is stroked along radius - 0.5, at least a pixel wide.
    return disc.stroke > 0.0f ? disc.radius - 0.5f + (std::max(disc.stroke, 1.0f) + 1.0f) * 0.5f
                              : disc.radius + 0.5f;
}

namespace {

DiscRamp ramp_of(const DiscShape& disc) noexcept
{
    const bool filled = !(disc.stroke > 0.0f);
    return DiscRamp{filled, filled ? disc.radius + 0.5f : (std::max(disc.stroke, 1.0f) + 1.0f) * 0.5f,
                    filled ? 0.0f : disc.radius - 0.5f, canvas_colour(disc.colour)};
}

// Within this distance of the centre a filled disc covers whole, an outline nothing
// (a quarter pixel clear of the ramp).
float inner_of(const DiscRamp& ramp) noexcept
{
    return ramp.filled ? ramp.edge - 1.25f : ramp.line - ramp.edge - 0.25f;
}

// `kCount` shapes of one centre, the first of them `first`, row by row within `box`.
template <int kCount>
void paint_disc_rows(const SoftCanvas& canvas, PixelBox box, const DiscShape& first, float reach,
                     const DiscRamp* ramps) noexcept
{
    // A big disc's inside is filled (where its rim, if it comes along, covers
    // nothing), a big ring's hole passed over.
    float inner = inner_of(ramps[0]);
    for (int k = 1; k < kCount; ++k) {
        inner = std::min(inner, inner_of(ramps[k]));
    }
    const float cx = first.x;
    const float cy = first.y;
    const int y0 = std::max(box.y0, first_centre_at(cy - reach));
    const int y1 = std::min(box.y1, first_centre_at(cy + reach));
    for (int y = y0; y < y1; ++y) {
        const float dy = (static_cast<float>(y) + 0.5f) - cy;
        const float dy2 = dy * dy;
        const float across = reach * reach - dy2;
        if (!(across > 0.0f)) {
            continue;
        }
        // A pixel's margin either way: which pixels are visited decides nothing,
        // the coverage of each does.
        const float half = std::sqrt(across);
        const int x0 = std::max(box.x0, first_centre_at(cx - half) - 1);
        const int x1 = std::min(box.x1, first_centre_at(cx + half) + 1);
        if (x0 >= x1) {
            continue;
        }
        // [skip0, skip1): pixels at least a pixel inside `inner`.
        int skip0 = x1;
        int skip1 = x1;
        if (inner > 0.0f && inner * inner > dy2) {
            const float inner_half = std::sqrt(inner * inner - dy2);
            const int s0 = std::max(x0, first_centre_at(cx - inner_half) + 1);
            const int s1 = std::min(x1, first_centre_at(cx + inner_half) - 1);
            if (s0 < s1) {
                skip0 = s0;
                skip1 = s1;
            }
        }
        std::uint32_t* row = &canvas.at(0, y);
        disc_ramp<kCount>(row, x0, skip0, cx, dy2, ramps);
        if (ramps[0].filled) {
            disc_fill(row + skip0, skip1 - skip0, ramps[0].colour);
        }
        disc_ramp<kCount>(row, skip1, x1, cx, dy2, ramps);
    }
}

} // namespace

void paint_discs(const SoftCanvas& canvas, PixelBox box, const DiscShape* discs, std::size_t count) noexcept
{
    for (std::size_t n = 0; n < count; ++n) {
        const DiscShape& disc = discs[n];
        const float reach = disc_reach(disc);
        if (reach <= 0.0f) {
            continue;
        }
        const DiscRamp ramps[2] = {ramp_of(disc), n + 1 < count ? ramp_of(discs[n + 1]) : DiscRamp{}};
        // A body and the rim around it, one centre: each pixel's distance once, and
        // each pixel blended with both in turn, as one after the other would.
        if (n + 1 < count && ramps[0].filled && !ramps[1].filled && discs[n + 1].x == disc.x &&
            discs[n + 1].y == disc.y) {
            const float rim_reach = disc_reach(discs[n + 1]);
            if (rim_reach > 0.0f) {
                paint_disc_rows<2>(canvas, box, disc, std::max(reach, rim_reach), ramps);
                ++n;
                continue;
            }
        }
        paint_disc_rows<1>(canvas, box, disc, reach, ramps);
    }
}

} // namespace soft_painting

} // namespace kestrune

#pragma once
// Inside the CPU renderer: what its frame cache (soft_frame_cache.cpp) takes from the
// painters (soft_raster.cpp, soft_discs.cpp), and the pixel arithmetic they share.
// Everyone else paints through soft_raster.h.
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/soft_raster.h"

namespace kestrune::soft_painting {

// One axis of linear filtering: the two texels and the weight of the second, for
// texture coordinate t on a texture of `size` texels, edges clamped.
struct Tap {
    int first;
    int second;
    std::uint32_t weight; // 0..256
};

// The pixels a command may touch: the scissor box as the OpenGL path sets it
// (truncated to whole pixels), within the canvas.
struct PixelBox {
    int x0, y0, x1, y1; // x1, y1 exclusive
    [[nodiscard]] bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
};

// The pixel arithmetic every painter shares (premultiplied, canvas order).
constexpr std::uint32_t kLanes = 0x00FF00FFu;

// p x f / 255 for each of the four channels, rounded; two channels ride in the
// 16-bit lanes of one multiplication.
inline std::uint32_t scale_pixel(std::uint32_t p, std::uint32_t f) noexcept
{
    std::uint32_t rb = (p & kLanes) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
    std::uint32_t ag = ((p >> 8) & kLanes) * f + 0x00800080u;
    ag = (ag + ((ag >> 8) & kLanes)) & ~kLanes;
    return rb | ag;
}

// a + b per channel, saturated: a colour handed in not quite premultiplied must not
// carry into its neighbour.
inline std::uint32_t add_saturated(std::uint32_t a, std::uint32_t b) noexcept
{
    std::uint32_t rb = (a & kLanes) + (b & kLanes);
    std::uint32_t ag = ((a >> 8) & kLanes) + ((b >> 8) & kLanes);
    rb |= 0x01000100u - ((rb >> 8) & 0x00010001u);
    ag |= 0x01000100u - ((ag >> 8) & 0x00010001u);
    return (rb & kLanes) | ((ag & kLanes) << 8);
}

// Premultiplied "over", for sources in no order a branch could foresee (a fringe's
// colour fading out): the arithmetic alone gives the source for an opaque one and the
// destination for a clear one.
inline std::uint32_t over_unbranched(std::uint32_t src, std::uint32_t dst) noexcept
{
    return add_saturated(src, scale_pixel(dst, 255 - (src >> 24)));
}

// The same, with shortcuts for the opaque and clear sources that come in runs.
inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) noexcept
{
    if ((src >> 24) == 255) {
        return src;
    }
    if (src == 0) {
        return dst;
    }
    return over_unbranched(src, dst);
}

// ImGui's colours are 0xAABBGGRR; the canvas's are 0xAARRGGBB.
inline std::uint32_t canvas_colour(ImU32 c) noexcept
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

#if defined(__SSE2__)
// x / 255 of each 16-bit lane holding x = p x q + 128, rounded.
inline __m128i div255(__m128i t) noexcept
{
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// over() for four pixels under one source colour; `keep`: 255 - its alpha in every
// 16-bit lane.
inline __m128i over4(__m128i source, __m128i keep, __m128i under) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i low = div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(under, zero), keep), round));
    const __m128i high = div255(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(under, zero), keep), round));
    return _mm_adds_epu8(source, _mm_packus_epi16(low, high));
}
#endif

// The first pixel whose centre lies at or after coordinate c.
inline int first_centre_at(float c) noexcept
{
    const float at = c - 0.5f;
    if (!(std::fabs(at) < 8388608.0f)) {
        return static_cast<int>(std::ceil(at));
    }
    const int whole = static_cast<int>(at);
    return static_cast<float>(whole) < at ? whole + 1 : whole;
}

// ImGui writes a rectangle as the six indices b, b+1, b+2, b, b+2, b+3 over corners
// top-left, top-right, bottom-right, bottom-left: recognised here so that it is
// painted row by row.
inline bool is_rectangle(const ImDrawVert* v, const ImDrawIdx* idx) noexcept
{
    const ImDrawIdx b = idx[0];
    if (idx[1] != b + 1 || idx[2] != b + 2 || idx[3] != b || idx[4] != b + 2 || idx[5] != b + 3) {
        return false;
    }
    const ImDrawVert& tl = v[b];
    const ImDrawVert& tr = v[b + 1];
    const ImDrawVert& br = v[b + 2];
    const ImDrawVert& bl = v[b + 3];
    return tl.col == tr.col && tl.col == br.col && tl.col == bl.col && tl.pos.y == tr.pos.y &&
           tr.pos.x == br.pos.x && br.pos.y == bl.pos.y && bl.pos.x == tl.pos.x && tl.uv.y == tr.uv.y &&
           tr.uv.x == br.uv.x && br.uv.y == bl.uv.y && bl.uv.x == tl.uv.x && tl.pos.x != br.pos.x &&
           tl.pos.y != br.pos.y;
}

// The indices [first, end) of one command, rectangles recognised as they come. A
// range that begins where a primitive began is parsed as the whole command is.
inline unsigned primitive_size(const ImDrawVert* v, const ImDrawIdx* idx, unsigned at, unsigned end) noexcept
{
    return at + 6 <= end && is_rectangle(v, idx + at) ? 6 : 3;
}

// The scissor box of `cmd` in canvas pixels, within the canvas.
[[nodiscard]] PixelBox clip_box(const ImDrawCmd& cmd, ImVec2 origin, ImVec2 scale, const SoftCanvas& canvas) noexcept;

// Vertex positions from list coordinates to canvas pixels.
void place_vertices(const ImDrawList& list, ImVec2 origin, ImVec2 scale, ImDrawVert* out) noexcept;

// Paints the commands of `draw_data` from command `first_command` of list `first_list`
// on; with `only_to` given, only that list's commands before it; with `within` given,
// only the pixels inside it.
void paint_commands(const ImDrawData& draw_data, const SoftCanvas& canvas, int first_list, int first_command,
                    int only_to = -1, const PixelBox* within = nullptr);

// The primitives among indices [first, end) of vertices already in canvas pixels,
// with `texture` (none: plain colour), within `box`; `taps` is scratch kept by the
// caller across calls.
void paint_range(const SoftCanvas& canvas, const SoftTexture* texture, PixelBox box, const ImDrawVert* v,
                 const ImDrawIdx* idx, unsigned first, unsigned end, std::vector<Tap>& taps);

// The shapes of a command that stands for the background's discs (its callback is
// soft_disc_shapes); none for any other command.
[[nodiscard]] inline const std::vector<DiscShape>* disc_shapes_of(const ImDrawCmd& cmd) noexcept
{
    return cmd.UserCallback == &soft_disc_shapes && cmd.UserCallbackData != nullptr
               ? &static_cast<const DiscShapes*>(cmd.UserCallbackData)->shapes
               : nullptr;
}

// Disc shapes from list coordinates to canvas pixels (radius and stroke scaled across).
[[nodiscard]] DiscShape placed_disc(const DiscShape& disc, ImVec2 origin, ImVec2 scale) noexcept;

// How far from its centre a disc shape may paint, in canvas pixels: no pixel whose
// centre lies further is touched. 0 for a shape that paints nothing.
[[nodiscard]] float disc_reach(const DiscShape& disc) noexcept;

// `count` shapes already in canvas pixels, in order, within `box` (soft_discs.cpp). Each pixel's
// coverage is computed from its own centre (ImGui's: a one-pixel ramp across a
// filled circle's edge, an outline's core with a one-pixel ramp on either side), so
// a disc painted in pieces is the disc painted whole.
void paint_discs(const SoftCanvas& canvas, PixelBox box, const DiscShape* discs, std::size_t count) noexcept;

// `count` pixels from `from` to `to`. Rows of a changed run are a few hundred bytes,
// over a thousand times a frame: copied here rather than by memcpy, which in a Windows
// program is the C runtime's, reached through an import and, under Wine, its own
// general loop (it was an eighth of the idle installer's time there).
inline void copy_pixels(std::uint32_t* to, const std::uint32_t* from, std::size_t count) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), b);
    }
#endif
    for (; i < count; ++i) {
        to[i] = from[i];
    }
}

// Copies `from` into `to`, the same size, row by row.
void copy_canvas(const SoftCanvas& from, const SoftCanvas& to) noexcept;

} // namespace kestrune::soft_painting

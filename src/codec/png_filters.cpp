/*
 * Adds the predicted bytes back onto a filtered row, leaving plain pixels in the same memory. The
 * filter number picks the predictor: nothing, the pixel to the left, the one above, the average of
 * those two, or the Paeth choice. Rows have to come top to bottom, because the row above must
 * already be finished, and bytes go left to right, because a finished pixel feeds the next one.
 * Where SSE2 is available, four-byte pixels take vector loops for the average and Paeth filters,
 * with the same results as the plain loops.
 */
#include "codec/png_filters.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrune {

namespace {

// Picks whichever of left (a), above (b) and above-left (c) lies nearest to a + b - c. Ties go to
// a, then b, and the encoder must have used the same order. With a=10, b=20, c=15, p is 15 and the
// distances are 5, 5 and 0, so c wins.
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
    // Steps by whole pixels, so n must be a multiple of 4.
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
        // The mask wraps the sum modulo 256 before the pack, which would saturate: 200 + 100 = 300
        // has to become 44, not 255.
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
        // a + b can reach 510; the 16-bit lanes keep the carry that 8-bit ones would lose before
        // the halving.
        const __m128i d = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), _mm_set1_epi16(0xFF));
        store_pixel(row + i, d);
        a = d;
    }
}
#endif

} // namespace

template <std::size_t Bpp>
bool unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t n) noexcept
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        // The first pixel has no left neighbour; that counts as zero, so its bytes stay as they
        // are.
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
        // With left and above-left both zero, the Paeth choice comes down to the byte above.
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

template bool unfilter<3>(unsigned char, unsigned char*, const unsigned char*, std::size_t) noexcept;
template bool unfilter<4>(unsigned char, unsigned char*, const unsigned char*, std::size_t) noexcept;

} // namespace kestrune

/*
 * Computes SHA-256 over input that arrives in pieces of any size. Input is cut into 64-byte
 * blocks, with an incomplete block held back until more bytes or the final padding complete it,
 * and each block is folded into eight 32-bit state words. Two interchangeable routines do the
 * folding, one in plain C++ and one with the x86 SHA instructions, picked by asking the processor.
 * Finishing pads through the ordinary update path and then writes the state out big-endian.
 */
#include "codec/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define KESTRUNE_SHA_NI 1
#endif

namespace kestrune {

namespace {

// One constant per round, in round order. The SHA-instruction path loads them four at a time, so
// they must stay contiguous 32-bit words.
constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

void compress_portable(std::array<std::uint32_t, 8>& state_, const unsigned char* block) noexcept
{
    std::array<std::uint32_t, 64> w;
    for (int i = 0; i < 16; ++i) {
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | static_cast<std::uint32_t>(block[4 * i + 3]);
    }
    // Stretches the block's 16 words to 64, each from four earlier ones: w[16] comes from w[0],
    // w[1], w[9] and w[14]. Sums wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The variables shift down one place per round, assigned from h backwards so that no value
        // is overwritten before it is copied.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

#ifdef KESTRUNE_SHA_NI
// The same rounds with the processors' SHA extensions (Intel since Goldmont and Ice
// Lake, AMD since Zen), about ten times the speed: the installer hashes its whole
// file before its window shows. The state is kept as the instructions want it,
// ABEF and CDGH.
__attribute__((target("sha,sse4.1"))) void compress_sha_ni(std::array<std::uint32_t, 8>& state,
                                                           const unsigned char* block) noexcept
{
    // Reverses the bytes within each 32-bit word, since the message words are big-endian and the
    // lanes little-endian.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Names list lanes from high to low. Swapping pairs turns dcba into cdab, reversing turns hgfe
    // into efgh; the align then joins ab with ef, and the blend cd with gh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // A ring of the last 16 schedule words, four to a vector. At i = 4, w[0] still holds W0 to W3
    // and is replaced by W16 to W19.
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
        __m128i& x = w[i % 4];
        if (i < 4) {
            x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byte_swap);
        } else {
            // W[t] from W[t-16..t-13] and their sigma0 (msg1), W[t-7..t-4] (the align),
            // then sigma1 of the two words before (msg2).
            const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w[i % 4], w[(i + 1) % 4]),
                                                  _mm_alignr_epi8(w[(i + 3) % 4], w[(i + 2) % 4], 4));
            x = _mm_sha256msg2_epu32(partial, w[(i + 3) % 4]);
        }
        __m128i message = _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
        // Two rounds, using the low two message words. After two rounds the old ABEF is the new
        // CDGH, so the result goes into the other variable; the second call swaps the roles back,
        // and the names are true again.
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        message = _mm_shuffle_epi32(message, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
    // Undoes the shuffles from the start, giving back the a-to-h order that the portable rounds
    // and the digest use.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// Must say yes before compress_sha_ni may run, as the instructions fault on a processor without
// them. Leaf 1 reports SSE4.1 and SSSE3 (the byte shuffle and align), and leaf 7 reports the SHA
// extensions in bit 29 of EBX.
bool has_sha_ni() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSE4_1) == 0 || (c & bit_SSSE3) == 0) {
        return false;
    }
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
}
#endif

using Compress = void (*)(std::array<std::uint32_t, 8>&, const unsigned char*) noexcept;

Compress fastest_compress() noexcept
{
#ifdef KESTRUNE_SHA_NI
    if (has_sha_ni()) {
        return &compress_sha_ni;
    }
#endif
    return &compress_portable;
}

} // namespace

void Sha256::compress(const unsigned char* block) noexcept
{
    if (portable_) {
        compress_portable(state_, block);
        return;
    }
    // Chosen once per process; the choice is the same for every thread.
    static const Compress chosen = fastest_compress();
    chosen(state_, block);
}

bool sha256_accelerated() noexcept
{
    return fastest_compress() != &compress_portable;
}

// Between calls pending_ holds fewer than 64 bytes. With 50 waiting and 30 arriving, 14 complete
// the block, it is compressed, and the other 16 wait.
void Sha256::update(std::span<const unsigned char> bytes) noexcept
{
    total_ += bytes.size();
    std::size_t at = 0;
    if (pending_size_ > 0) {
        const std::size_t take = std::min(bytes.size(), pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, bytes.data(), take);
        pending_size_ += take;
        at = take;
        if (pending_size_ < pending_.size()) {
            return;
        }
        compress(pending_.data());
        pending_size_ = 0;
    }
    // Whole blocks are compressed straight from the caller's memory, without passing through
    // pending_.
    for (; bytes.size() - at >= 64; at += 64) {
        compress(bytes.data() + at);
    }
    std::memcpy(pending_.data(), bytes.data() + at, bytes.size() - at);
    pending_size_ = bytes.size() - at;
}

Sha256Digest Sha256::finish() noexcept
{
    // Taken before the padding goes through update, which adds to total_ as well.
    const std::uint64_t bits = total_ * 8;
    // The longest tail is 72 bytes: with 56 waiting, the padding runs to 120 - 56 = 64 and the
    // length adds 8. With 3 waiting it is 53 + 8 = 61, which fills one block exactly.
    std::array<unsigned char, 72> tail{};
    tail[0] = 0x80;
    // Pad to 56 bytes past a block boundary, then the length in bits, big-endian.
    const std::size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
    for (int i = 0; i < 8; ++i) {
        tail[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    // Ends on a block boundary, so the last block is compressed here and state_ is final.
    update(std::span(tail.data(), pad + 8));
    Sha256Digest out;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
        }
    }
    return out;
}

Sha256Digest sha256(std::span<const unsigned char> bytes) noexcept
{
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Sha256Digest sha256_portable(std::span<const unsigned char> bytes) noexcept
{
    Sha256 hash(Sha256::Rounds::portable);
    hash.update(bytes);
    return hash.finish();
}

} // namespace kestrune

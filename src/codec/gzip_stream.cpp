/*
 * Checks a gzip member from header to trailer while its contents stream to a sink. The header
 * parser finds where the deflate data starts, an Inflater decodes from there, and a running CRC-32
 * and byte count are compared with the trailer at the end. Pieces reach the sink before that
 * comparison, so what it received counts as good only once the unpack has returned a value.
 */
#include "codec/gzip_stream.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrune {

namespace {

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xE0;

// Keeps only the pointer, so the text must outlive the error; callers here pass literals or the
// header's constants.
std::unexpected<UnpackError> damaged(const char* what)
{
    return std::unexpected(UnpackError(PayloadDamage{what}));
}

// The caller makes sure four bytes are there. Widening each byte first keeps the shift by 24 out
// of the sign bit of int.
std::uint32_t le32(std::span<const unsigned char> bytes, std::size_t at) noexcept
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The length of the member's header (RFC 1952, 2.3), or nothing when it is not a
// well-formed gzip header of the deflate method.
std::optional<std::size_t> header_length(std::span<const unsigned char> m) noexcept
{
    if (m.size() < 10 || m[0] != 0x1F || m[1] != 0x8B || m[2] != 8 || (m[3] & kFlagsReserved) != 0) {
        return std::nullopt;
    }
    const unsigned char flags = m[3];
    std::size_t at = 10;
    if ((flags & kFlagExtra) != 0) {
        if (m.size() < at + 2) {
            return std::nullopt;
        }
        const std::size_t extra = static_cast<std::size_t>(m[at]) | (static_cast<std::size_t>(m[at + 1]) << 8);
        // Extra length bytes 05 00 give 5, so `at` goes from 10 to 17: two for the length itself,
        // five for the data.
        at += 2 + extra;
        if (at > m.size()) {
            return std::nullopt;
        }
    }
    // The name comes before the comment in the header, so the order of this list matters. Each
    // ends at its zero byte, which is skipped too.
    for (const unsigned char zero_terminated : {kFlagName, kFlagComment}) {
        if ((flags & zero_terminated) != 0) {
            const auto end = std::find(m.begin() + static_cast<std::ptrdiff_t>(at), m.end(), 0);
            if (end == m.end()) {
                return std::nullopt;
            }
            at = static_cast<std::size_t>(end - m.begin()) + 1;
        }
    }
    if ((flags & kFlagHeaderCrc) != 0) {
        if (m.size() < at + 2) {
            return std::nullopt;
        }
        // The stored check is the low 16 bits of the CRC-32 of every header byte before it.
        const uLong crc = crc32(0L, m.data(), static_cast<uInt>(at));
        const unsigned stored = static_cast<unsigned>(m[at]) | (static_cast<unsigned>(m[at + 1]) << 8);
        if ((crc & 0xFFFFU) != stored) {
            return std::nullopt;
        }
        at += 2;
    }
    return at;
}

} // namespace

std::uint64_t stated_length(std::span<const unsigned char> member) noexcept
{
    return member.size() < 4 ? 0 : le32(member, member.size() - 4);
}

std::expected<Unpacked, UnpackError> unpack_gzip_member(std::span<const unsigned char> member, ByteSink& sink,
                                                        const ZlibAllocator& allocator)
{
    const auto header = header_length(member);
    if (!header) {
        return damaged(kInvalidGzipHeader);
    }

    Inflater inflater(-MAX_WBITS, allocator);
    if (!inflater.ok()) {
        return damaged("out of memory");
    }
    z_stream& zs = inflater.stream();
    std::array<unsigned char, kUnpackOutputPiece> piece;
    std::size_t consumed = *header;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0;

    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            const std::size_t chunk = std::min(kUnpackInputChunk, member.size() - consumed);
            if (chunk == 0) {
                return damaged(kCorruptDeflate); // the member ends inside its deflate data
            }
            zs.next_in = const_cast<Bytef*>(member.data() + consumed);
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        zs.next_out = piece.data();
        zs.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR with no input left only asks for the next chunk, so the loop goes on.
        if (status == Z_BUF_ERROR && zs.avail_in != 0) {
            status = Z_DATA_ERROR; // no progress although input and room were there
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return damaged(status == Z_MEM_ERROR ? "out of memory" : kCorruptDeflate);
        }
        // This runs for the final Z_STREAM_END round too, so the last, usually partial, piece is
        // not lost.
        const std::size_t produced = piece.size() - zs.avail_out;
        if (produced > 0) {
            crc = crc32(crc, piece.data(), static_cast<uInt>(produced));
            total += produced;
            if (auto written = sink.write({piece.data(), produced}); !written) {
                return std::unexpected(UnpackError(written.error()));
            }
        }
    }

    // The trailer follows the deflate data: CRC-32 and length modulo 2^32.
    const std::size_t trailer = consumed - zs.avail_in;
    // Input that inflate left unread belongs to the trailer: with 32768 bytes consumed and 8
    // unread, it starts at 32760. The size test must come first, as it guards both reads. Bytes
    // after the trailer are ignored.
    if (member.size() < trailer + 8 || le32(member, trailer) != static_cast<std::uint32_t>(crc) ||
        le32(member, trailer + 4) != static_cast<std::uint32_t>(total & 0xFFFFFFFFU)) {
        return damaged(kChecksumMismatch);
    }
    return Unpacked{total};
}

} // namespace kestrune

// The streaming unpack against members made here with zlib, including every class
// of damage and the piece sizes that reach the sink.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "gzip_fixture.h"
#include "codec/gzip_stream.h"

namespace kestrune {
namespace {

// What a failed unpack says, for the messages of the checks.
std::string text_of(const UnpackError& error)
{
    // An error that is not damage must be an OsError, since std::get throws on any other
    // alternative.
    if (const auto* damage = std::get_if<PayloadDamage>(&error)) {
        return damage->what;
    }
    return std::string(std::get<OsError>(error).call) + " failed";
}

using testing::Bytes;
using testing::gzip_member;
using testing::program_like;

// Stands in for the output file: it keeps the accepted bytes and the size of the largest piece,
// and can refuse writes from a chosen piece on.
class RecordingSink final : public ByteSink {
public:
    Bytes bytes;
    std::size_t largest_piece = 0;
    std::size_t pieces = 0;
    std::size_t fail_after = SIZE_MAX;
    OsError failure{112, "WriteFile"}; // ERROR_DISK_FULL

    std::expected<void, OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        // Checked before the piece is counted or stored: with fail_after at 2, the first two
        // pieces are taken and the third is refused, leaving the count at 2 and the bytes
        // unchanged.
        if (pieces == fail_after) {
            return std::unexpected(failure);
        }
        ++pieces;
        largest_piece = std::max(largest_piece, piece.size());
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    }
};

TEST(Unpack, StreamsTheWholeProgramInPiecesOfAtMost8KiB)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{8192},
                                   std::size_t{8193}, std::size_t{300'000}}) {
        const Bytes program = program_like(size, static_cast<unsigned>(size));
        RecordingSink sink;
        const Bytes member = gzip_member(program);
        // What a window's bar counts against, read before the unpack.
        EXPECT_EQ(stated_length(member), size) << "size " << size;
        const auto result = unpack_gzip_member(member, sink);
        ASSERT_TRUE(result.has_value()) << "size " << size << ": " << text_of(result.error());
        EXPECT_EQ(result->size, size);
        EXPECT_EQ(sink.bytes, program) << "size " << size;
        EXPECT_LE(sink.largest_piece, kUnpackOutputPiece);
    }
}

TEST(Unpack, AcceptsEveryOptionalHeaderFieldAndIgnoresBytesAfterTheMember)
{
    const Bytes program = program_like(50'000, 7);
    // The optional fields must stand in this order: the extra field behind its two-byte length,
    // low byte first, then the zero-ended name and comment.
    Bytes fields{4, 0, 'a', 'b', 'c', 'd'};                             // FEXTRA, 4 bytes
    fields.insert(fields.end(), {'k', '.', 'e', 'x', 'e', 0});         // FNAME
    fields.insert(fields.end(), {'h', 'i', 0});                        // FCOMMENT
    // Repeats the fixed ten bytes only to compute the header checksum, so they must equal what
    // gzip_member writes. Flags 0x1F set all five defined bits: text, header CRC, extra, name and
    // comment.
    Bytes head{0x1F, 0x8B, 8, 0x1F, 0, 0, 0, 0, 2, 255};
    head.insert(head.end(), fields.begin(), fields.end());
    // The header checksum is the low 16 bits of the CRC-32 over all header bytes before it, stored
    // low byte first.
    const auto hcrc = static_cast<std::uint16_t>(crc32(0L, head.data(), static_cast<uInt>(head.size())) & 0xFFFF);
    fields.push_back(static_cast<unsigned char>(hcrc));
    fields.push_back(static_cast<unsigned char>(hcrc >> 8));
    Bytes member = gzip_member(program, 0x1F, fields);
    member.insert(member.end(), {0x1F, 0x8B, 8, 0, 'j', 'u', 'n', 'k'}); // a second member is not read
    RecordingSink sink;
    const auto result = unpack_gzip_member(member, sink);
    ASSERT_TRUE(result.has_value()) << text_of(result.error());
    EXPECT_EQ(sink.bytes, program);
}

TEST(Unpack, NamesEveryClassOfDamage)
{
    const Bytes program = program_like(40'000, 3);
    const Bytes good = gzip_member(program);
    // The trailer is four bytes of CRC-32, then four of length, so trailer + 4 is the first length
    // byte.
    const std::size_t trailer = good.size() - 8;
    struct Case {
        const char* name;
        Bytes member;
        const char* text;
    };
    const auto altered = [&good](std::size_t at, unsigned char value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const auto cut = [&good](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
    // Byte 10 is the first deflate byte, as this member has no optional fields; 0x07 sets the
    // final-block bit and the reserved block type 3. The overlong extra field declares 200 bytes
    // and brings one. The ^ 1 gives a byte that differs whatever was there. Cutting at trailer + 5
    // leaves the CRC whole but only one length byte.
    const Case cases[] = {
        {"empty", {}, kInvalidGzipHeader},
        {"bad magic", altered(0, 0x1E), kInvalidGzipHeader},
        {"not deflate", altered(2, 7), kInvalidGzipHeader},
        {"reserved flag", altered(3, 0x20), kInvalidGzipHeader},
        {"name never ends", Bytes{0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 2, 255, 'k', '.'}, kInvalidGzipHeader},
        {"extra field longer than the member", Bytes{0x1F, 0x8B, 8, 0x04, 0, 0, 0, 0, 2, 255, 200, 0, 1}, kInvalidGzipHeader},
        {"header crc wrong", gzip_member(program, 0x02, {0x00, 0x00}), kInvalidGzipHeader},
        {"cut inside the header", cut(6), kInvalidGzipHeader},
        {"invalid block type", altered(10, 0x07), kCorruptDeflate},
        {"cut inside the deflate data", cut(good.size() / 2), kCorruptDeflate},
        {"crc mismatch", altered(trailer, static_cast<unsigned char>(good[trailer] ^ 1)), kChecksumMismatch},
        {"length mismatch", altered(trailer + 4, static_cast<unsigned char>(good[trailer + 4] ^ 1)), kChecksumMismatch},
        {"trailer missing", cut(trailer), kChecksumMismatch},
        {"trailer cut short", cut(trailer + 5), kChecksumMismatch},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const auto result = unpack_gzip_member(c.member, sink);
        ASSERT_FALSE(result.has_value()) << c.name << " was accepted";
        ASSERT_TRUE(std::holds_alternative<PayloadDamage>(result.error())) << c.name;
        EXPECT_STREQ(std::get<PayloadDamage>(result.error()).what, c.text) << c.name;
    }
}

TEST(Unpack, ReportsTheSinksErrorCodeAndStopsWriting)
{
    const Bytes program = program_like(100'000, 5);
    RecordingSink sink;
    // 100,000 bytes in pieces of at most 8 KiB take at least 13 writes, so the third one, which is
    // refused, is reached.
    sink.fail_after = 2;
    const auto result = unpack_gzip_member(gzip_member(program), sink);
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<OsError>(result.error()));
    EXPECT_EQ(std::get<OsError>(result.error()).code, 112u);
    EXPECT_STREQ(std::get<OsError>(result.error()).call, "WriteFile") << "the sink's failure is passed on as it came";
    EXPECT_EQ(sink.pieces, 2u);
}

} // namespace
} // namespace kestrune

#pragma once
// Streams the program out of its gzip member (RFC 1952, first member only, trailer
// verified) into a sink, in pieces of at most 8 KiB, reading the member at most
// 32 KiB at a time: the unpacked program is never whole in memory.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>

#include "base/os_error.h"
#include "codec/inflater.h"

namespace kestrune {

inline constexpr std::size_t kUnpackInputChunk = 32 * 1024;
inline constexpr std::size_t kUnpackOutputPiece = 8 * 1024;

// Where the unpacked bytes go, one piece at a time.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual std::expected<void, OsError> write(std::span<const unsigned char> piece) noexcept = 0;
};

// The member itself is not a sound gzip member: the decompressor's description.
struct PayloadDamage {
    const char* what = "";
};

// Why an unpack stopped: damaged data, or the sink's failure passed on as it came.
using UnpackError = std::variant<PayloadDamage, OsError>;

struct Unpacked {
    std::uint64_t size = 0;
};

inline constexpr const char* kInvalidGzipHeader = "invalid gzip header";
inline constexpr const char* kCorruptDeflate = "corrupt deflate stream";
inline constexpr const char* kChecksumMismatch = "corrupt gzip stream does not have a matching checksum";

// The unpacked length a member's trailer states (its last four bytes, modulo 4 GiB),
// read before it is unpacked; 0 for a member too short to have one. Only a guide: the
// unpack verifies it.
[[nodiscard]] std::uint64_t stated_length(std::span<const unsigned char> member) noexcept;

[[nodiscard]] std::expected<Unpacked, UnpackError> unpack_gzip_member(std::span<const unsigned char> member,
                                                                      ByteSink& sink,
                                                                      const ZlibAllocator& allocator = {});

} // namespace kestrune

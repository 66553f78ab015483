#pragma once
// Streams the program out of its gzip member (RFC 1952, first member only, trailer
// verified) into a sink, in pieces of at most 8 KiB, reading the member at most
// 32 KiB at a time: the unpacked program is never whole in memory.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kestrune {

inline constexpr std::size_t kUnpackInputChunk = 32 * 1024;
inline constexpr std::size_t kUnpackOutputPiece = 8 * 1024;

// Where the unpacked bytes go. `write` takes one piece and returns 0, or the
// operating system's error code when the piece could not be written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual std::uint32_t write(std::span<const unsigned char> piece) noexcept = 0;
};

struct UnpackFailure {
    enum class Kind { damaged_payload, write_failed };
    Kind kind = Kind::damaged_payload;
    // For a damaged payload, the decompressor's description.
    std::string text;
    // For a failed write, the operating system's error code.
    std::uint32_t os_error = 0;
};

struct Unpacked {
    std::uint64_t size = 0;
};

// The heap the decompressor uses comes from these, when given (for measuring).
struct ZlibAllocator {
    void* (*alloc)(void* opaque, unsigned items, unsigned size) = nullptr;
    void (*free)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};

inline constexpr const char* kInvalidGzipHeader = "invalid gzip header";
inline constexpr const char* kCorruptDeflate = "corrupt deflate stream";
inline constexpr const char* kChecksumMismatch = "corrupt gzip stream does not have a matching checksum";

[[nodiscard]] std::expected<Unpacked, UnpackFailure> unpack_gzip_member(std::span<const unsigned char> member,
                                                                        ByteSink& sink,
                                                                        const ZlibAllocator& allocator = {});

} // namespace kestrune

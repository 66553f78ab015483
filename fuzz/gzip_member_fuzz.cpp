// libFuzzer target: the program payload reader and the size check after it, on any
// bytes. The reader must end in a result or a failure, never read or write out of
// bounds, hand over pieces of at most 8 KiB, and report the size it wrote.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/gzip_stream.h"
#include "ops/install.h"

namespace {

class CountingSink final : public kestrune::ByteSink {
public:
    std::uint64_t total = 0;
    std::uint32_t crc = crc32(0L, Z_NULL, 0);
    std::expected<void, kestrune::OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        if (piece.empty() || piece.size() > kestrune::kUnpackOutputPiece) {
            std::abort();
        }
        crc = static_cast<std::uint32_t>(crc32(crc, piece.data(), static_cast<uInt>(piece.size())));
        total += piece.size();
        // A write failure now and then, decided by the input, so that path is run too.
        if (total > 64 * 1024 && (total & 0xFFF) == 0x123) {
            return std::unexpected(kestrune::OsError{112, "WriteFile"}); // ERROR_DISK_FULL
        }
        return {};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CountingSink sink;
    const auto unpacked = kestrune::unpack_gzip_member({data, size}, sink);
    if (unpacked) {
        if (unpacked->size != sink.total) {
            std::abort();
        }
        // The size check of the install: a program under the smallest size is refused.
        volatile bool accepted = sink.total >= kestrune::kSmallestProgram;
        (void)accepted;
    } else if (const auto* damage = std::get_if<kestrune::PayloadDamage>(&unpacked.error());
               damage != nullptr && (damage->what == nullptr || *damage->what == '\0')) {
        std::abort();
    }
    return 0;
}

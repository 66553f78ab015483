#pragma once
// The rule by which the installer knows its own file is the one that was built: a
// SHA-256 of the file, written into a slot inside the image after linking. The
// digest leaves out what signing changes afterwards (the PE checksum, the entry that
// points at the certificate table, and the table appended at the end) and the slot's
// own contents, so a build signed later still checks, and removing the signature
// gives back the sealed bytes. Pure byte work: the build tool seals with it, the
// installer checks with it, and both are tested natively.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kestrune {

// The slot the product reserves: a 16-byte marker the build tool finds it by, the
// covered length (8 bytes, little-endian), the digest (32 bytes), 8 spare zeros.
inline constexpr std::size_t kDigestSlotSize = 64;
inline constexpr std::size_t kDigestMarkerSize = 16;
// The bytes read for the PE headers (a section table of 96 sections fits well within).
inline constexpr std::size_t kHeaderBytes = 64 * 1024;
// The digest reads the file this much at a time.
inline constexpr std::size_t kDigestReadPiece = 1024 * 1024;

// Reads `into.size()` bytes of a file from offset `at`; false when they cannot be read.
using FileReader = std::function<bool(std::uint64_t at, std::span<unsigned char> into)>;

struct ImageLayout {
    struct Section {
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
        std::uint32_t file_at = 0;
        std::uint32_t file_size = 0;
    };
    std::size_t checksum_at = 0;
    std::size_t security_entry_at = 0;
    // Where the certificate table starts in the file, and its size; both 0 unsigned.
    std::uint32_t certificates_at = 0;
    std::uint32_t certificates_size = 0;
    std::vector<Section> sections;
};

// The headers of a PE file (32 or 64 bit), as far as the check needs them.
[[nodiscard]] std::expected<ImageLayout, std::string> read_image_layout(std::span<const unsigned char> file);

// Where in the file the byte loaded at `rva` comes from, if any section holds it.
[[nodiscard]] std::expected<std::size_t, std::string> file_offset_of(const ImageLayout& layout, std::uint32_t rva);

// The build step: fills the slot at `slot_at` of an unsigned, freshly linked file.
[[nodiscard]] std::expected<void, std::string> seal_image(std::span<unsigned char> file, std::size_t slot_at);

enum class Signature { absent, present };

// The installer's step: whether the file is the sealed one, give or take a
// signature. The error says what was found wrong (in Spanish, for the log).
[[nodiscard]] std::expected<Signature, std::string> check_image(std::span<const unsigned char> file,
                                                                std::size_t slot_at);
// The same, reading the file a piece at a time: a 32-bit process holds no second view
// of a file as large as its own image.
[[nodiscard]] std::expected<Signature, std::string> check_image(std::uint64_t file_size, const FileReader& read,
                                                                std::size_t slot_at);

} // namespace kestrune

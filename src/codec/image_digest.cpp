/*
 * Seals a PE file with its own SHA-256 and later checks the file against that seal. Both
 * directions parse the headers with read_image_layout, test the slot's place with slot_fits and
 * hash through digest_of, so they agree on which bytes count. Sealing stores the covered length as
 * well as the digest, and that length tells the check where the sealed bytes end and a signature
 * may begin. File access goes through a FileReader, so the same code serves bytes in memory and a
 * file read in pieces.
 */
#include "codec/image_digest.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/try.h"
#include "codec/sha256.h"

namespace kestrune {

namespace {

// Offsets inside the slot: marker at 0, length at 16, digest at 24, spare bytes at 56.
constexpr std::size_t kLengthAt = kDigestMarkerSize;
constexpr std::size_t kDigestAt = kLengthAt + 8;
// Index of the certificate table's entry among the PE data directories.
constexpr std::size_t kSecurityDirectory = 4;

std::uint32_t read32(std::span<const unsigned char> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t read16(std::span<const unsigned char> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The digest of the file's first `covered` bytes with the fields signing rewrites,
// and the slot's length and digest, taken as zeros; read a piece at a time, so that
// no caller needs the whole file in memory or in view. Nothing when a read fails.
std::optional<Sha256Digest> digest_of(const FileReader& read, std::uint64_t covered, const ImageLayout& layout,
                                      std::size_t slot_at)
{
    // A range whose bytes are hashed as zeros, whatever the file holds there.
    struct Gap {
        std::uint64_t at, size;
    };
    // The third gap is 24 + 32 - 16 = 40 bytes, the length and digest together. The slot's marker
    // and spare bytes are hashed as they stand.
    std::array<Gap, 3> gaps{Gap{layout.checksum_at, 4}, Gap{layout.security_entry_at, 8},
                            Gap{slot_at + kLengthAt, kDigestAt + 32 - kLengthAt}};
    // The walk below goes forward only, so the gaps must be in file order and must not overlap;
    // slot_fits keeps the slot clear of the other two.
    std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.at < b.at; });
    static constexpr std::array<unsigned char, kDigestSlotSize> zeros{};
    std::vector<unsigned char> buffer(kDigestReadPiece);
    Sha256 hash;
    // Hashes the file's bytes from `from` up to, not including, `to`. An empty range reads nothing
    // and succeeds.
    const auto take = [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t at = from; at < to;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
            if (!read(at, std::span(buffer.data(), piece))) {
                return false;
            }
            hash.update(std::span<const unsigned char>(buffer.data(), piece));
            at += piece;
        }
        return true;
    };
    std::uint64_t at = 0;
    for (const Gap& gap : gaps) {
        if (!take(at, gap.at)) {
            return std::nullopt;
        }
        // Zeros are hashed in place of the gap rather than skipping it, so every later byte keeps
        // its position in the hashed stream.
        hash.update(std::span(zeros.data(), static_cast<std::size_t>(gap.size)));
        at = gap.at + gap.size;
    }
    if (!take(at, covered)) {
        return std::nullopt;
    }
    return hash.finish();
}

// A reader over bytes in memory (the build tool's file, the tests' fixtures).
FileReader reader_of(std::span<const unsigned char> file)
{
    // The lambda holds the span, not a copy of the bytes, so the memory must outlive the reader,
    // and changes made to it are seen by later reads.
    return [file](std::uint64_t at, std::span<unsigned char> into) {
        // Testing `at` first keeps the subtraction from wrapping.
        if (at > file.size() || file.size() - at < into.size()) {
            return false;
        }
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
        return true;
    };
}

// The slot must sit inside the covered bytes and clear of the header fields the
// digest leaves out (which would otherwise overlap).
std::expected<void, std::string> slot_fits(const ImageLayout& layout, std::uint64_t covered, std::size_t slot_at)
{
    // `covered` is compared before it is subtracted from, so a slot past the end fails instead of
    // wrapping to a huge size.
    if (slot_at < layout.security_entry_at + 8 || slot_at > covered || covered - slot_at < kDigestSlotSize) {
        return std::unexpected("la marca de comprobación no está donde debe");
    }
    return {};
}

} // namespace

// Every offset comes from the file itself, so each is checked against the size before it is used
// to read. `file` may be just the start of a larger file, as long as the section table ends within
// it.
std::expected<ImageLayout, std::string> read_image_layout(std::span<const unsigned char> file)
{
    const auto bad = [](const char* what) { return std::unexpected(std::string("cabeceras PE ilegibles: ") + what); };
    if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') {
        return bad("no empieza por MZ");
    }
    const std::size_t pe = read32(file, 60);
    if (pe > file.size() || file.size() - pe < 24 || read32(file, pe) != 0x00004550) {
        return bad("sin firma PE");
    }
    const std::size_t sections = read16(file, pe + 6);
    const std::size_t optional_size = read16(file, pe + 20);
    const std::size_t optional = pe + 24;
    // The two-byte minimum makes the read of the magic below valid.
    if (file.size() - optional < optional_size || optional_size < 2) {
        return bad("cabecera opcional cortada");
    }
    const std::uint16_t magic = read16(file, optional);
    std::size_t directories = 0;
    if (magic == 0x10b) {
        // The directories start 16 bytes later in a 64-bit header, whose address and size fields
        // are wider. The checksum stays at offset 64 in both.
        directories = optional + 96;
    } else if (magic == 0x20b) {
        directories = optional + 112;
    } else {
        return bad("tipo de cabecera opcional desconocido");
    }
    // Room for five entries of 8 bytes is needed to reach index 4. The count of entries sits in
    // the four bytes just before the first one and must also be above 4.
    if (directories > optional + optional_size || optional + optional_size - directories < 8 * (kSecurityDirectory + 1) ||
        read32(file, directories - 4) <= kSecurityDirectory) {
        return bad("sin directorio de certificados");
    }
    ImageLayout layout;
    layout.checksum_at = optional + 64;
    layout.security_entry_at = directories + 8 * kSecurityDirectory;
    // Unlike the other directories, this one holds a file offset, not an rva, so it needs no
    // mapping through the sections.
    layout.certificates_at = read32(file, layout.security_entry_at);
    layout.certificates_size = read32(file, layout.security_entry_at + 4);
    const std::size_t table = optional + optional_size;
    // Each section header takes 40 bytes; dividing the remaining room gives how many whole ones
    // fit.
    if (sections == 0 || sections > 96 || (file.size() - table) / 40 < sections) {
        return bad("tabla de secciones cortada");
    }
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t at = table + 40 * i;
        layout.sections.push_back({read32(file, at + 12), read32(file, at + 8), read32(file, at + 20),
                                   read32(file, at + 16)});
    }
    return layout;
}

std::expected<std::size_t, std::string> file_offset_of(const ImageLayout& layout, std::uint32_t rva)
{
    for (const ImageLayout::Section& s : layout.sections) {
        // Past the smaller of the two sizes a byte is either zero fill with no place in the file
        // or file padding. With a section at rva 0x3000 and file offset 0x1A00, rva 0x3040 maps to
        // 0x1A40.
        if (rva >= s.rva && rva - s.rva < std::min(s.size, s.file_size)) {
            return static_cast<std::size_t>(s.file_at) + (rva - s.rva);
        }
    }
    return std::unexpected("la marca de comprobación no está en ninguna sección");
}

std::expected<void, std::string> seal_image(std::span<unsigned char> file, std::size_t slot_at)
{
    auto layout = KESTRUNE_TRY(read_image_layout(file));
    // Sealing now would count the certificate table as covered, and check_image expects that table
    // to start at or after the covered end.
    if (layout.certificates_at != 0 || layout.certificates_size != 0) {
        return std::unexpected("ya está firmado: el sello va antes de la firma");
    }
    if (auto fits = slot_fits(layout, file.size(), slot_at); !fits) {
        return fits;
    }
    // Clears the spare bytes as well, which must happen before hashing because the digest includes
    // them.
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(slot_at + kLengthAt),
              file.begin() + static_cast<std::ptrdiff_t>(slot_at + kDigestSlotSize), 0);
    const std::uint64_t covered = file.size();
    for (std::size_t i = 0; i < 8; ++i) {
        file[slot_at + kLengthAt + i] = static_cast<unsigned char>(covered >> (8 * i));
    }
    // The reader sees the slot as just written. It cannot fail here, since every range lies within
    // `file`, so the result is used without a test.
    const std::optional<Sha256Digest> digest = digest_of(reader_of(file), file.size(), layout, slot_at);
    std::copy(digest->begin(), digest->end(), file.begin() + static_cast<std::ptrdiff_t>(slot_at + kDigestAt));
    return {};
}

// The stored length is read and bounded first, then the file's end is matched against it, and only
// then is the whole content hashed, so a cut file is reported without reading it all.
std::expected<Signature, std::string> check_image(std::uint64_t file_size, const FileReader& read,
                                                  std::size_t slot_at)
{
    const auto unreadable = [] { return std::unexpected(std::string("no se pudo leer el archivo")); };
    std::vector<unsigned char> headers(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kHeaderBytes)));
    if (!read(0, headers)) {
        return unreadable();
    }
    auto layout = KESTRUNE_TRY(read_image_layout(headers));
    if (slot_at > file_size || file_size - slot_at < kDigestSlotSize) {
        return std::unexpected("el archivo está cortado");
    }
    std::array<unsigned char, 8> length{};
    if (!read(slot_at + kLengthAt, length)) {
        return unreadable();
    }
    std::uint64_t covered = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        covered |= static_cast<std::uint64_t>(length[i]) << (8 * i);
    }
    // A sealed file's length is never zero, so zero means the slot was not filled.
    if (covered == 0) {
        return std::unexpected("el archivo no se selló al construirlo");
    }
    if (covered > file_size) {
        return std::unexpected("el archivo está cortado");
    }
    // The length came from the file, so the slot is tested again, now against the covered bytes
    // instead of the file size.
    KESTRUNE_TRY(slot_fits(layout, covered, slot_at));
    Signature signature = Signature::absent;
    if (layout.certificates_at == 0 && layout.certificates_size == 0) {
        if (covered != file_size) {
            return std::unexpected("el archivo tiene bytes de más al final");
        }
    } else {
        // A signature appends its table after the sealed bytes (padded with zeros to
        // eight) and nothing follows it.
        const std::uint64_t at = layout.certificates_at;
        std::array<unsigned char, 8> padding{};
        // With 1001 bytes covered the table may start at 1008, after 7 bytes of padding. The last
        // test also keeps the read below within the 8-byte array.
        const bool placed = at >= covered && at <= file_size && file_size - at == layout.certificates_size &&
                            at - covered < 8;
        if (placed && !read(covered, std::span(padding.data(), static_cast<std::size_t>(at - covered)))) {
            return unreadable();
        }
        // Bytes the read did not fill are still zero from initialization, so the whole array can
        // be tested.
        if (!placed || !std::all_of(padding.begin(), padding.end(), [](unsigned char b) { return b == 0; })) {
            return std::unexpected("la tabla de certificados no está donde debe");
        }
        signature = Signature::present;
    }
    const std::optional<Sha256Digest> digest = digest_of(read, covered, layout, slot_at);
    std::array<unsigned char, 32> sealed{};
    if (!digest || !read(slot_at + kDigestAt, sealed)) {
        return unreadable();
    }
    if (!std::equal(digest->begin(), digest->end(), sealed.begin())) {
        return std::unexpected("el contenido no coincide con el que se construyó");
    }
    return signature;
}

std::expected<Signature, std::string> check_image(std::span<const unsigned char> file, std::size_t slot_at)
{
    return check_image(file.size(), reader_of(file), slot_at);
}

} // namespace kestrune

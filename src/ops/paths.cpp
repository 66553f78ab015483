#include "ops/paths.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kestrune {

namespace {

bool is_white_space(char32_t c) noexcept
{
    // The Unicode White_Space property (PropList.txt).
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes the well-formed UTF-8 sequence starting at `text[at]`, if there is one.
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{c, length};
}

} // namespace

std::string_view trim_white_space(std::string_view text) noexcept
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto d = decode_at(text, begin);
        if (!d || !is_white_space(d->code_point)) {
            break;
        }
        begin += d->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence (at most four bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto d = decode_at(text, start);
        if (!d || start + d->length != end || !is_white_space(d->code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string join_path(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    const bool bare_drive = folder.size() == 2 && folder[1] == ':' &&
                            ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && !bare_drive) {
        out += '\\';
    }
    out += name;
    return out;
}

} // namespace kestrune

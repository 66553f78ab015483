/*
 * Trims and joins UTF-8 folder texts purely as text, without asking the file system. Trimming
 * returns a view into the caller's text, which must outlive it; joining builds a new string.
 */
#include "ops/paths.h"

#include <optional>

#include "base/utf8.h"

namespace kestrune {

namespace {

bool is_white_space(char32_t c) noexcept
{
    // The Unicode White_Space property (PropList.txt).
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

std::string_view trim_white_space(std::string_view text) noexcept
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto d = decode_utf8_at(text, begin);
        if (!d || !is_white_space(d->code_point)) {
            break;
        }
        begin += d->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence (at most four bytes).
        std::size_t start = end - 1;
        // Bytes of the form 10xxxxxx continue a sequence: for U+3000, stored as E3 80 80, start
        // moves back two bytes to E3.
        while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto d = decode_utf8_at(text, start);
        // The sequence must end exactly at end. In "a", space, stray 0x80, start lands on the
        // space, whose length of 1 does not cover both bytes, so trimming stops.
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
    // "C:" and "a.txt" give "C:a.txt", relative to that drive's current folder; a backslash would
    // turn it into the drive's root.
    const bool bare_drive = folder.size() == 2 && folder[1] == ':' &&
                            ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && !bare_drive) {
        out += '\\';
    }
    out += name;
    return out;
}

} // namespace kestrune

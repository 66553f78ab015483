/*
 * Collects characters a face lacks while text is drawn, then searches the system's fonts for them
 * in one go. want fills wanted_, and find empties it into extras_ or unavailable_. Found
 * characters are not remembered as such: want stops asking only once the rebuilt atlas holds them,
 * so drawing again before the rebuild would add them to extras_ twice.
 */
#include "ui/glyph_fallback.h"

#include <algorithm>
#include <set>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "base/utf8.h"

namespace kestrune {

namespace {

// Needs ascending characters without duplicates, as a std::set yields them. U+4E00, U+4E01 and
// U+4E05 become 4E00, 4E01, 4E05, 4E05, 0.
std::vector<ImWchar> ranges_of(const std::vector<char32_t>& characters)
{
    std::vector<ImWchar> ranges;
    for (const char32_t c : characters) {
        if (!ranges.empty() && ranges.back() + 1 == c) {
            ranges.back() = static_cast<ImWchar>(c);
        } else {
            ranges.push_back(static_cast<ImWchar>(c));
            ranges.push_back(static_cast<ImWchar>(c));
        }
    }
    ranges.push_back(0);
    return ranges;
}

} // namespace

void GlyphFallback::want(std::string_view text, const ImFont& face)
{
    if (!files_.list) {
        return;
    }
    for (std::size_t at = 0; at < text.size();) {
        // An invalid byte is drawn as U+FFFD, which every face has.
        const auto decoded = decode_utf8_at(text, at);
        at += decoded ? decoded->length : 1;
        const char32_t c = decoded ? decoded->code_point : 0xFFFD;
        // Line breaks and other controls are never drawn as glyphs.
        if (c < 0x20 || c > IM_UNICODE_CODEPOINT_MAX || unavailable_.contains(c)) {
            continue;
        }
        // The plain lookup would return the replacement glyph and hide that the character is
        // missing.
        if (face.FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
            wanted_.insert(c);
        }
    }
}

bool GlyphFallback::find()
{
    if (wanted_.empty()) {
        return false;
    }
    bool found = false;
    for (const std::string& path : files_.list()) {
        if (wanted_.empty()) {
            break;
        }
        auto read = files_.read(path);
        if (!read) {
            continue;
        }
        // Shared by every face taken from this file; the atlas is given a pointer to these bytes
        // and does not own them.
        auto bytes = std::make_shared<const std::vector<unsigned char>>(std::move(*read));
        const int faces = stbtt_GetNumberOfFonts(bytes->data());
        for (int font_no = 0; font_no < faces && !wanted_.empty(); ++font_no) {
            const int offset = stbtt_GetFontOffsetForIndex(bytes->data(), font_no);
            stbtt_fontinfo info;
            if (offset < 0 || stbtt_InitFont(&info, bytes->data(), offset) == 0) {
                continue;
            }
            std::vector<char32_t> covered;
            for (const char32_t c : wanted_) {
                // Glyph 0 is the font's "missing character" box.
                if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) {
                    covered.push_back(c);
                }
            }
            if (covered.empty()) {
                continue;
            }
            // Erased only after the loop over wanted_, whose iterator erasing would invalidate.
            // The first face that has a character supplies it, and later ones are not asked.
            for (const char32_t c : covered) {
                wanted_.erase(c);
            }
            extras_.push_back(ExtraGlyphs{bytes, font_no, ranges_of(covered)});
            found = true;
        }
    }
    // What no font has is shown as the face's replacement and never looked for again.
    unavailable_.insert(wanted_.begin(), wanted_.end());
    wanted_.clear();
    return found;
}

} // namespace kestrune

#include "ui/glyph_fallback.h"

#include <algorithm>
#include <set>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "base/utf8.h"
#include "ui/fonts.h"

namespace kestrune {

namespace {

struct State {
    FontFiles files;
    std::set<char32_t> wanted;
    std::set<char32_t> unavailable;
    std::vector<ExtraGlyphs> extras;
};

State& state()
{
    static State s;
    return s;
}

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

void set_font_files(FontFiles files)
{
    state() = State{};
    state().files = std::move(files);
}

void want_glyphs(std::string_view text, float size)
{
    State& s = state();
    if (!s.files.list) {
        return;
    }
    const ImFont* face = font_for(size);
    for (std::size_t at = 0; at < text.size();) {
        // An invalid byte is drawn as U+FFFD, which every face has.
        const auto decoded = decode_utf8_at(text, at);
        at += decoded ? decoded->length : 1;
        const char32_t c = decoded ? decoded->code_point : 0xFFFD;
        // Line breaks and other controls are never drawn as glyphs.
        if (c < 0x20 || c > IM_UNICODE_CODEPOINT_MAX || s.unavailable.contains(c)) {
            continue;
        }
        if (face->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
            s.wanted.insert(c);
        }
    }
}

bool glyphs_wanted() noexcept
{
    return !state().wanted.empty();
}

bool find_wanted_glyphs()
{
    State& s = state();
    if (s.wanted.empty()) {
        return false;
    }
    bool found = false;
    for (const std::string& path : s.files.list()) {
        if (s.wanted.empty()) {
            break;
        }
        auto read = s.files.read(path);
        if (!read) {
            continue;
        }
        auto bytes = std::make_shared<const std::vector<unsigned char>>(std::move(*read));
        const int faces = stbtt_GetNumberOfFonts(bytes->data());
        for (int font_no = 0; font_no < faces && !s.wanted.empty(); ++font_no) {
            const int offset = stbtt_GetFontOffsetForIndex(bytes->data(), font_no);
            stbtt_fontinfo info;
            if (offset < 0 || stbtt_InitFont(&info, bytes->data(), offset) == 0) {
                continue;
            }
            std::vector<char32_t> covered;
            for (const char32_t c : s.wanted) {
                if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) {
                    covered.push_back(c);
                }
            }
            if (covered.empty()) {
                continue;
            }
            for (const char32_t c : covered) {
                s.wanted.erase(c);
            }
            s.extras.push_back(ExtraGlyphs{bytes, font_no, ranges_of(covered)});
            found = true;
        }
    }
    // What no font has is shown as the face's replacement and never looked for again.
    s.unavailable.insert(s.wanted.begin(), s.wanted.end());
    s.wanted.clear();
    return found;
}

const std::vector<ExtraGlyphs>& extra_glyphs() noexcept
{
    return state().extras;
}

} // namespace kestrune

#pragma once
// Characters of outside texts (a typed folder, the system's own error text) that the
// embedded face lacks, found in the system's fonts when they are first drawn and
// added to the atlas, at the sizes that show outside text only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"

namespace kestrune {

// Where the system's fonts are: the candidate files, those most likely to cover
// other scripts first, and a way to read one. The window code sets the real one;
// nothing is looked for without.
struct FontFiles {
    std::function<std::vector<std::string>()> list;
    std::function<std::optional<std::vector<unsigned char>>(const std::string&)> read;
};

// One face of a system font file and the characters to take from it.
struct ExtraGlyphs {
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    int font_no = 0;
    // ImGui glyph ranges: pairs of first and last, ending with 0.
    std::vector<ImWchar> ranges;
};

// The search for them, for one ImGui context (ui/gui_state.h). Without font files
// (tests that never look) nothing is ever wanted.
class GlyphFallback {
public:
    GlyphFallback() = default;
    explicit GlyphFallback(FontFiles files) : files_(std::move(files)) {}

    // Notes the characters of `text`, drawn with `face`, that the face lacks.
    void want(std::string_view text, const ImFont& face);

    // Whether characters are waiting for a search.
    [[nodiscard]] bool wanted() const noexcept { return !wanted_.empty(); }

    // Between frames: looks for the waiting characters in the system's fonts, each
    // file read once. True when some were found: the atlas must then be made again.
    // A character no font has is not looked for again.
    [[nodiscard]] bool find();

    // What the atlas merges into the faces that show outside text.
    [[nodiscard]] const std::vector<ExtraGlyphs>& extras() const noexcept { return extras_; }

private:
    FontFiles files_;
    std::set<char32_t> wanted_;
    std::set<char32_t> unavailable_;
    std::vector<ExtraGlyphs> extras_;
};

} // namespace kestrune

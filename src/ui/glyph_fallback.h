#pragma once
// Characters of outside texts (a typed folder, the system's own error text) that the
// embedded face lacks, found in the system's fonts when they are first drawn and
// added to the atlas, at the sizes that show outside text only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imgui.h"

namespace kestrune {

// Where the system's fonts are: the candidate files, those most likely to cover
// other scripts first, and a way to read one. The window code sets the real one;
// nothing is looked for before.
struct FontFiles {
    std::function<std::vector<std::string>()> list;
    std::function<std::optional<std::vector<unsigned char>>(const std::string&)> read;
};

// Sets where fonts come from and forgets every glyph found or given up before.
void set_font_files(FontFiles files);

// Notes the characters of `text`, drawn at `size` points, that its face lacks.
void want_glyphs(std::string_view text, float size);

// Whether characters are waiting for a search.
[[nodiscard]] bool glyphs_wanted() noexcept;

// Between frames: looks for the waiting characters in the system's fonts, each file
// read once. True when some were found: the atlas must then be made again. A
// character no font has is not looked for again.
[[nodiscard]] bool find_wanted_glyphs();

// One face of a system font file and the characters to take from it.
struct ExtraGlyphs {
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    int font_no = 0;
    // ImGui glyph ranges: pairs of first and last, ending with 0.
    std::vector<ImWchar> ranges;
};

// What the atlas merges into the faces that show outside text.
[[nodiscard]] const std::vector<ExtraGlyphs>& extra_glyphs() noexcept;

} // namespace kestrune

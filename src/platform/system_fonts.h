#pragma once
#include <string>
#include <vector>

namespace kestrune::platform {

// The font files of the Windows fonts folder (full paths): first the faces Windows
// ships for the scripts the embedded face lacks (Chinese, Japanese, Korean, Arabic,
// Hebrew, Thai, Devanagari, ...), those present, then every other TrueType or
// OpenType file. Empty when the folder cannot be read.
[[nodiscard]] std::vector<std::string> system_font_files();

} // namespace kestrune::platform

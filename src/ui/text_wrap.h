#pragma once
// Breaking a text into lines no wider than a measure, for labels that must be read
// whole whatever the window's width.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The lines of `text` no wider than `max_width` by `width_of`. The text's own line
// breaks stay; a line too wide breaks at its last space that fits (the space is
// dropped), and a word wider than a whole line breaks between characters where it
// must (never inside a UTF-8 sequence; at least one character a line).
[[nodiscard]] std::vector<std::string> wrap_lines(std::string_view text, float max_width,
                                                  const std::function<float(std::string_view)>& width_of);

} // namespace kestrune

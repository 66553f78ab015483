#pragma once
// Folder texts as the user typed them, and the paths made from them.
#include <string>
#include <string_view>

namespace kestrune {

// Removes every Unicode White_Space character (not only ASCII) from both ends of a
// UTF-8 text. Invalid bytes at an end are kept: they are not white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// Joins a folder text and a name with `\`, unless the folder is empty, already ends
// with `\` or `/`, or is a bare drive such as `C:`.
[[nodiscard]] std::string join_path(std::string_view folder, std::string_view name);

} // namespace kestrune

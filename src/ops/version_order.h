#pragma once
// Which of two releases is newer, as Windows Installer and winget compare them:
// dotted parts, each a number (1.0.9 is older than 1.0.10), missing parts zero.
#include <compare>
#include <string_view>

namespace kestrune {

// How `installed` stands to `ours`. A text that is not a version (empty, a letter,
// a part too long for a number) counts as older than any: it can only be a damaged
// entry, which an install mends.
[[nodiscard]] std::strong_ordering compare_versions(std::string_view installed, std::string_view ours) noexcept;

} // namespace kestrune

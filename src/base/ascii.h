#pragma once
// Comparing the ASCII names Windows and our command line treat case-insensitively:
// switches, extensions, device and file names. Other letters compare as they are.
#include <string_view>

namespace kestrune {

[[nodiscard]] constexpr char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) noexcept
{
    if (part.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (equals_ignoring_ascii_case(text.substr(at, part.size()), part)) {
            return true;
        }
    }
    return false;
}

} // namespace kestrune

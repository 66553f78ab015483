#pragma once
// UTF-8 inside the installer, UTF-16 towards Windows; the two meet only here.
#include <string>
#include <string_view>

namespace kestrune::platform {

// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view text);
// Invalid UTF-8 sequences become U+FFFD.
[[nodiscard]] std::wstring to_utf16(std::string_view text);

} // namespace kestrune::platform

#pragma once
// PNG's row filters (PNG 1.2, section 6) undone in place, for 3- and 4-byte pixels.
#include <cstddef>

namespace kestrune {

// Undoes one row's filter in place; `prev` is the previous row already unfiltered
// (zeros for the first row), `n` the row's length in bytes. Gives false for an
// unknown filter type.
template <std::size_t Bpp>
[[nodiscard]] bool unfilter(unsigned char filter, unsigned char* row, const unsigned char* prev, std::size_t n) noexcept;

extern template bool unfilter<3>(unsigned char, unsigned char*, const unsigned char*, std::size_t) noexcept;
extern template bool unfilter<4>(unsigned char, unsigned char*, const unsigned char*, std::size_t) noexcept;

} // namespace kestrune

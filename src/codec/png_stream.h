#pragma once
// The common PNG, decoded on zlib: 8-bit RGB or RGBA, not interlaced. One pass per
// row: inflate, unfilter, then widen and premultiply into a band that goes to the
// sink when full. Fresh memory is slow to touch, and a 2816 x 1536 picture is 17 MB:
// streaming bands keeps the working set small and warm.
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "codec/picture.h"

namespace kestrune {

// Nothing when the bytes are not that common case (another PNG kind, a critical
// chunk we do not know, or not a PNG at all): the general decoder takes them then.
[[nodiscard]] std::optional<std::expected<void, std::string>> decode_common_png(std::span<const unsigned char> bytes,
                                                                               PictureSink& sink);

} // namespace kestrune

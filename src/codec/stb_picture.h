#pragma once
// Every picture our PNG path does not take (the JPEG, palettes, grey, 16 bits,
// interlacing), decoded whole by stb_image behind guards against what fuzzing found.
#include <expected>
#include <span>
#include <string>

#include "codec/picture.h"

namespace kestrune {

[[nodiscard]] std::expected<void, std::string> decode_with_stb(std::span<const unsigned char> bytes, PictureSink& sink);

} // namespace kestrune

// libFuzzer target: the picture decoder (our PNG path, stb_image for the rest) on
// any bytes: a picture or a described failure, never a crash, and bands that cover
// the picture in order.
#include <cstdint>
#include <cstdlib>

#include "codec/picture.h"

namespace {

class CheckingSink final : public kestrune::PictureSink {
public:
    int width = 0;
    int height = 0;
    int next = 0;
    void begin(int w, int h) override
    {
        if (w <= 0 || h <= 0) {
            std::abort();
        }
        width = w;
        height = h;
    }
    void rows(int first, int count, const unsigned char* rgba) override
    {
        if (first != next || count <= 0 || first + count > height) {
            std::abort();
        }
        // Touch the first and last byte of the band: both must be readable.
        volatile unsigned char a = rgba[0];
        volatile unsigned char b = rgba[static_cast<std::size_t>(count) * static_cast<std::size_t>(width) * 4 - 1];
        (void)a;
        (void)b;
        next = first + count;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckingSink sink;
    const auto decoded = kestrune::decode_picture({data, size}, sink);
    if (decoded && sink.next != sink.height) {
        std::abort();
    }
    if (!decoded && decoded.error().empty()) {
        std::abort();
    }
    return 0;
}

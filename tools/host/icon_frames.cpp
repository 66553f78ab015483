// Makes the installer file's icon from the 256-pixel artwork: icon_frames IN.ico OUT.ico.
// Explorer, the taskbar, the title bar and the Installed-apps list ask for 16, 24, 32
// and 48 pixels; given only 256 they scale it down themselves, each its own way and
// blurred. Here each size is filtered once (in gamma space, which keeps the thin dark lines
// of the drawing visible at 16 pixels, where linear light greys them out) and stored as a 32-bit
// bitmap (what every Windows reads without a PNG decoder); the 256-pixel frame keeps
// the artwork's own PNG bytes. Same input, same bytes out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::uint32_t get32(const Bytes& in, std::size_t at)
{
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// A DIB frame: the header (height counted twice, for the colour and the mask), the
// BGRA rows bottom-up, then an all-clear AND mask (the alpha channel decides).
Bytes bitmap_frame(const std::vector<unsigned char>& rgba, int size)
{
    Bytes out;
    const std::uint32_t mask_row = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(2 * size));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(size * size * 4) + mask_row * static_cast<std::uint32_t>(size));
    for (int i = 0; i < 4; ++i) {
        put32(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const unsigned char* p = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(mask_row) * static_cast<std::size_t>(size), 0);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_frames IN.ico OUT.ico\n");
        return 2;
    }
    Bytes in;
    {
        std::ifstream f(argv[1], std::ios::binary);
        in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // The artwork's icon: one 256-pixel frame stored as PNG.
    if (in.size() < 22 || in[2] != 1 || in[4] != 1 || in[6] != 0 || in[7] != 0 ||
        get32(in, 18) > in.size() || in.size() - get32(in, 18) < get32(in, 14)) {
        std::fprintf(stderr, "icon_frames: %s is not an icon of one 256-pixel frame\n", argv[1]);
        return 1;
    }
    const Bytes png(in.begin() + get32(in, 18), in.begin() + get32(in, 18) + get32(in, 14));
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    if (pixels == nullptr || w != 256 || h != 256) {
        std::fprintf(stderr, "icon_frames: the frame of %s is not a 256 x 256 PNG\n", argv[1]);
        return 1;
    }
    std::vector<Bytes> frames;
    const int sizes[] = {48, 32, 24, 16};
    for (const int size : sizes) {
        std::vector<unsigned char> small(static_cast<std::size_t>(size * size * 4));
        if (stbir_resize_uint8(pixels, 256, 256, 0, small.data(), size, size, 0, 4) == 0) {
            std::fprintf(stderr, "icon_frames: resizing to %d failed\n", size);
            return 1;
        }
        frames.push_back(bitmap_frame(small, size));
    }
    stbi_image_free(pixels);

    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1 + static_cast<unsigned>(frames.size()));
    std::uint32_t at = 6 + 16 * (1 + static_cast<std::uint32_t>(frames.size()));
    const auto entry = [&](int size, const Bytes& data) {
        out.push_back(static_cast<unsigned char>(size == 256 ? 0 : size));
        out.push_back(static_cast<unsigned char>(size == 256 ? 0 : size));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, at);
        at += static_cast<std::uint32_t>(data.size());
    };
    entry(256, png);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        entry(sizes[i], frames[i]);
    }
    out.insert(out.end(), png.begin(), png.end());
    for (const Bytes& frame : frames) {
        out.insert(out.end(), frame.begin(), frame.end());
    }
    std::ofstream f(argv[2], std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f.good()) {
        std::fprintf(stderr, "icon_frames: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

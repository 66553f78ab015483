// Decodes the three pictures once, cold, in this fresh process, and prints the
// milliseconds it took: with our texture-loading code, or with the reference
// decoders (libjpeg-turbo for JPEG; libspng or libpng for PNG).
// Usage: decode_pictures ours|spng|libpng|stb FILE...
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>
#include <spng.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/picture.h"

namespace {

std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_jpeg(const std::vector<unsigned char>& b)
{
    return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8;
}

// Every decoder writes RGBA into a buffer of its own; the checksum keeps the work
// from being optimised away and lets the modes be compared.
unsigned long g_sum = 0;
void consume(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 4093) {
        g_sum += p[i];
    }
}

bool jpeg_turbo(const std::vector<unsigned char>& b)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, b.data(), static_cast<unsigned long>(b.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    std::unique_ptr<unsigned char[]> out(new unsigned char[stride * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.get() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    consume(out.get(), stride * cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool png_spng(const std::vector<unsigned char>& b)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, b.data(), b.size());
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) {
        spng_ctx_free(ctx);
        return false;
    }
    std::unique_ptr<unsigned char[]> out(new unsigned char[size]);
    const int rc = spng_decode_image(ctx, out.get(), size, SPNG_FMT_RGBA8, 0);
    spng_ctx_free(ctx);
    consume(out.get(), size);
    return rc == 0;
}

bool png_libpng(const std::vector<unsigned char>& b)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, b.data(), b.size()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    const std::size_t size = PNG_IMAGE_SIZE(image);
    std::unique_ptr<unsigned char[]> out(new unsigned char[size]);
    const int ok = png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
    consume(out.get(), size);
    return ok != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: decode_pictures ours|spng|libpng FILE...\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::vector<std::vector<unsigned char>> files;
    for (int i = 2; i < argc; ++i) {
        files.push_back(read_file(argv[i]));
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& b : files) {
        bool ok = false;
        if (mode == "ours") {
            // What the texture loader does, with the GL upload left out.
            struct Sink final : kestrune::PictureSink {
                std::size_t stride = 0;
                void begin(int width, int) override { stride = static_cast<std::size_t>(width) * 4; }
                void rows(int, int count, const unsigned char* rgba) override
                {
                    consume(rgba, stride * static_cast<std::size_t>(count));
                }
            } sink;
            ok = kestrune::decode_picture(b, sink).has_value();
        } else if (is_jpeg(b)) {
            ok = jpeg_turbo(b);
        } else if (mode == "spng") {
            ok = png_spng(b);
        } else {
            ok = png_libpng(b);
        }
        if (!ok) {
            std::fprintf(stderr, "decode_pictures: %s could not decode a picture\n", mode.c_str());
            return 1;
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%.3f %lu\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), g_sum);
    return 0;
}

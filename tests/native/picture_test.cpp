// Our PNG path against stb_image as the oracle, on PNGs made here with every filter
// type, both pixel formats, several bands and split image data; the damage it must
// report; and the pictures that go to stb_image unchanged.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/picture.h"
#include "test_files.h"

namespace kestrune {
namespace {

using Bytes = std::vector<unsigned char>;

// Most significant byte first, as PNG stores its numbers: 300 is 0x12C and becomes 00 00 01 2C.
void put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

void chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so the start is marked after put32.
    // It is an index because the inserts may move the vector's storage.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, static_cast<std::uint32_t>(crc32(0L, png.data() + start, static_cast<uInt>(png.size() - start))));
}

int paeth_predictor(int a, int b, int c)
{
    // The neighbour closest to a + b - c wins, and ties go to a, then b. With a = 10, b = 20, c =
    // 12 the estimate is 18, the distances are 8, 2 and 6, and b is chosen. A decoder must break
    // ties the same way, or the bytes it restores would differ.
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// depth, colour_type and interlace go only into the header; make_png writes the rows as 8-bit
// samples from top to bottom whatever they say.
struct PngSpec {
    int width = 7;
    int height = 5;
    int channels = 4;      // 3: RGB, 4: RGBA
    int filter = -1;       // -1: row y uses filter y % 5
    std::size_t idat_piece = 0; // 0: one IDAT chunk; n: chunks of n bytes
    bool text_chunks = false;
    int depth = 8;
    // With -1, four channels give type 6 and anything else gives 2, so a grey picture has to set
    // it.
    int colour_type = -1;  // -1: from channels
    int interlace = 0;
};

// A picture of varied pixels, alpha included, filtered as asked and compressed.
Bytes make_png(const PngSpec& spec, Bytes* raw_out = nullptr)
{
    const int bpp = spec.channels;
    const std::size_t stride = static_cast<std::size_t>(spec.width) * bpp;
    Bytes pixels(stride * spec.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 37 + (i / stride) * 11 + (i * i) % 13) & 0xFF);
    }
    Bytes raw;
    for (int y = 0; y < spec.height; ++y) {
        const int f = spec.filter >= 0 ? spec.filter : y % 5;
        raw.push_back(static_cast<unsigned char>(f));
        for (std::size_t x = 0; x < stride; ++x) {
            const int cur = pixels[y * stride + x];
            // The neighbours come from the unfiltered pixels: a is the same channel one pixel to
            // the left, b the byte above and c the one above a. Outside the picture they count as
            // 0, which covers the first row and the first pixel of each row.
            const int a = x >= static_cast<std::size_t>(bpp) ? pixels[y * stride + x - bpp] : 0;
            const int b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const int c = (y > 0 && x >= static_cast<std::size_t>(bpp)) ? pixels[(y - 1) * stride + x - bpp] : 0;
            int predicted = 0;
            switch (f) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth_predictor(a, b, c); break;
            default: break;
            }
            // Differences wrap modulo 256: 3 - 10 = -7 is stored as 249, and adding 10 back gives
            // 259, which is 3 again.
            raw.push_back(static_cast<unsigned char>(cur - predicted));
        }
    }
    if (raw_out != nullptr) {
        *raw_out = raw;
    }
    // compressBound gives the largest size the output can need; compress2 then overwrites size
    // with the bytes used, and the resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    z.resize(size);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, static_cast<std::uint32_t>(spec.width));
    put32(ihdr, static_cast<std::uint32_t>(spec.height));
    ihdr.push_back(static_cast<unsigned char>(spec.depth));
    ihdr.push_back(static_cast<unsigned char>(spec.colour_type >= 0 ? spec.colour_type : (bpp == 4 ? 6 : 2)));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(static_cast<unsigned char>(spec.interlace));
    chunk(png, "IHDR", ihdr);
    if (spec.text_chunks) {
        chunk(png, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    }
    const std::size_t piece = spec.idat_piece == 0 ? z.size() : spec.idat_piece;
    for (std::size_t at = 0; at < z.size(); at += piece) {
        chunk(png, "IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + piece)));
    }
    if (spec.text_chunks) {
        chunk(png, "tIME", Bytes{7, 234, 12, 15, 16, 0, 0});
    }
    chunk(png, "IEND", {});
    return png;
}

// stb_image's reading, premultiplied the same way.
Bytes oracle(const Bytes& file, int& width, int& height)
{
    int channels = 0;
    stbi_uc* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4);
    if (p == nullptr) {
        return {};
    }
    Bytes out(p, p + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(p);
    premultiply_alpha(out);
    return out;
}

// A failing ASSERT returns from this helper only, so one bad picture does not stop the caller's
// loop. The size checks come before memcmp because it reads expected.size() bytes from our pixels,
// which must hold at least that many.
void expect_same_as_oracle(const Bytes& file, const std::string& what)
{
    int width = 0;
    int height = 0;
    const Bytes expected = oracle(file, width, height);
    ASSERT_FALSE(expected.empty()) << what << ": the oracle could not read it";
    const auto ours = decode_picture(file);
    ASSERT_TRUE(ours.has_value()) << what << ": " << ours.error();
    ASSERT_EQ(ours->width, width) << what;
    ASSERT_EQ(ours->height, height) << what;
    EXPECT_EQ(0, std::memcmp(ours->pixels.get(), expected.data(), expected.size())) << what << ": pixels differ";
}

TEST(Picture, CommonPngsDecodeAsTheOracleDoes)
{
    struct Case {
        const char* what;
        PngSpec spec;
    };
    // The default 7 x 5 picture gives its rows the filters 0 to 4 in turn. A width of one pixel
    // leaves no left neighbour, and a single row none above.
    const Case cases[] = {
        {"RGBA, every filter", {}},
        {"RGB, every filter", {.channels = 3}},
        {"RGBA, one pixel wide", {.width = 1, .height = 9}},
        {"RGB, one row", {.width = 33, .height = 1, .channels = 3}},
        {"RGBA, Paeth only", {.width = 64, .height = 8, .filter = 4}},
        {"RGBA, average only", {.width = 64, .height = 8, .filter = 3}},
        {"RGB, Paeth only", {.width = 31, .height = 8, .channels = 3, .filter = 4}},
        // 300 x 4 x 300 = 360 000 bytes: more than one band.
        {"RGBA, several bands", {.width = 300, .height = 300}},
        {"RGB, several bands, odd width", {.width = 301, .height = 299, .channels = 3}},
        {"image data split into one-byte chunks", {.width = 10, .height = 6, .idat_piece = 1}},
        {"ancillary chunks around the image data", {.text_chunks = true}},
    };
    for (const Case& c : cases) {
        expect_same_as_oracle(make_png(c.spec), c.what);
    }
}

TEST(Picture, OtherPngsGoToStbImageUnchanged)
{
    // Grey and grey with alpha are not the common case: stb_image reads them.
    PngSpec grey{.width = 9, .height = 4, .channels = 1, .colour_type = 0};
    expect_same_as_oracle(make_png(grey), "8-bit grey");
    PngSpec grey_alpha{.width = 9, .height = 4, .channels = 2, .colour_type = 4};
    expect_same_as_oracle(make_png(grey_alpha), "8-bit grey and alpha");
}

TEST(Picture, BandsArriveInOrderAndCoverThePicture)
{
    struct Recorder final : PictureSink {
        int width = 0;
        int height = 0;
        int next_row = 0;
        int bands = 0;
        bool in_order = true;
        void begin(int w, int h) override
        {
            width = w;
            height = h;
        }
        void rows(int first, int count, const unsigned char*) override
        {
            // next_row is where the following band must start, so a gap, an overlap or an empty
            // band clears in_order, and once false it stays false.
            in_order = in_order && first == next_row && count > 0;
            next_row = first + count;
            ++bands;
        }
    } recorder;
    ASSERT_TRUE(decode_picture(make_png({.width = 1000, .height = 200}), recorder).has_value());
    EXPECT_EQ(recorder.width, 1000);
    EXPECT_TRUE(recorder.in_order);
    EXPECT_EQ(recorder.next_row, 200);
    // 4000-byte rows in bands of at most 256 KiB: 65 rows a band.
    EXPECT_EQ(recorder.bands, 4);
}

TEST(Picture, DamageIsReportedNotDrawn)
{
    const Bytes good = make_png({.width = 20, .height = 20});
    // Walks the chunks from just after the 8-byte signature. A chunk takes 12 + n bytes: length,
    // type, n bytes of data and CRC. The result is the offset of the length field, and 0 can mean
    // not found since no chunk starts there.
    const auto find = [&](const char* type) {
        for (std::size_t i = 8; i + 8 <= good.size();) {
            const std::uint32_t n = (std::uint32_t{good[i]} << 24) | (good[i + 1] << 16) | (good[i + 2] << 8) | good[i + 3];
            if (std::memcmp(&good[i + 4], type, 4) == 0) {
                return i;
            }
            i += 12 + n;
        }
        return std::size_t{0};
    };
    const std::size_t idat = find("IDAT");
    ASSERT_NE(idat, 0U);

    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the image data", Bytes(good.begin(), good.begin() + idat + 30)});
    // 33 bytes are the signature, 8, and the whole IHDR chunk, 12 + 13 = 25; no image data
    // follows.
    cases.push_back({"cut after the header", Bytes(good.begin(), good.begin() + 33)});
    Bytes bad_crc = good;
    // The data starts 8 bytes into the chunk, so this alters its third byte while the stored CRC
    // stays as it was.
    bad_crc[idat + 10] ^= 0x40;
    cases.push_back({"image data whose CRC does not match", bad_crc});
    Bytes bad_header = good;
    bad_header[20] ^= 1; // a byte of the height
    cases.push_back({"header whose CRC does not match", bad_header});
    // The good file's header with other image data, compressed and chunked properly.
    const auto with_rows = [&](const Bytes& rows) {
        uLongf size = compressBound(static_cast<uLong>(rows.size()));
        Bytes z(size);
        compress2(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6);
        z.resize(size);
        // Everything before the first IDAT is kept and the new chunks get matching CRCs, so the
        // rows themselves are the only thing wrong.
        Bytes file(good.begin(), good.begin() + idat);
        chunk(file, "IDAT", z);
        chunk(file, "IEND", {});
        return file;
    };
    // A filter type of 5 on the first row.
    Bytes raw;
    make_png({.width = 20, .height = 20}, &raw);
    raw[0] = 5;
    cases.push_back({"unknown filter type", with_rows(raw)});
    // A complete zlib stream that holds one row fewer than the header says.
    raw.resize(raw.size() - (20 * 4 + 1));
    // Puts back a valid filter, so the missing row of 81 bytes (20 x 4 + 1) is the only damage.
    raw[0] = 0;
    cases.push_back({"image data one row short", with_rows(raw)});
    Bytes huge = make_png({.width = 20, .height = 20});
    huge[16] = 0x7F; // width 0x7F000014, with a fresh CRC
    {
        // The CRC covers the 4 type bytes at offset 12 and the 13 data bytes, and is stored right
        // after them at 12 + 17 = 29. With the old value the file could be refused for its CRC,
        // and the width would not be what is tested.
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, &huge[12], 17));
        huge[29] = static_cast<unsigned char>(crc >> 24);
        huge[30] = static_cast<unsigned char>(crc >> 16);
        huge[31] = static_cast<unsigned char>(crc >> 8);
        huge[32] = static_cast<unsigned char>(crc);
    }
    cases.push_back({"a width of two thousand million", huge});
    cases.push_back({"not a picture at all", Bytes{'h', 'e', 'l', 'l', 'o'}});

    for (const Case& c : cases) {
        const auto decoded = decode_picture(c.file);
        EXPECT_FALSE(decoded.has_value()) << c.what << " decoded";
        // EXPECT does not stop the test, and error() may be asked only when there is no value,
        // hence the guard.
        if (!decoded) {
            EXPECT_FALSE(decoded.error().empty()) << c.what;
        }
    }
}

// Found by fuzzing: a JPEG whose Huffman table counts add up to more than 256 made
// stb_image write past its tables.
TEST(Picture, AJpegWithAnOverfullHuffmanTableIsRefused)
{
    const Bytes header{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
                       0x00, 0x01, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11,
                       0x00};
    const Bytes tables[] = {
        // A DC table whose sixteen counts are 0 x 8 then 255 x 8: 2040 symbols.
        {0xff, 0xc4, 0x00, 0x16, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x07,
         0x08},
        // A segment too short for its sixteen counts: the reader takes the last from
        // beyond it, and the counts still add up to more than 256.
        {0xff, 0xc4, 0x00, 0x11, 0x00, 0x01, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x84, 0x84, 0x84, 0x84, 0x84,
         0x84, 0x84},
    };
    for (const Bytes& dht : tables) {
        Bytes file = header;
        file.insert(file.end(), dht.begin(), dht.end());
        const Bytes rest{0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0xad, 0x3f, 0xff, 0xd9};
        file.insert(file.end(), rest.begin(), rest.end());
        const auto decoded = decode_picture(file);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), "Corrupt JPEG");
    }
}

TEST(Picture, TheEmbeddedPicturesDecodeAsTheOracleDoes)
{
    for (const char* name : {"icon.jpg", "demoni.png", "image.png"}) {
        std::ifstream in(testing::test_file(std::string(KESTRUNE_ASSETS_DIR) + "/" + name), std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that did not open reads as empty and would otherwise look like a decoding
        // failure.
        ASSERT_FALSE(file.empty()) << name;
        expect_same_as_oracle(file, name);
    }
}

TEST(Picture, PremultipliesRoundingToNearest)
{
    // One pixel for each kind of alpha: 0 clears the colours and 255 leaves them alone. At 128,
    // 128 x 128 / 255 = 64.25 gives 64 and 1 x 128 / 255 = 0.502 gives 1. At alpha 1, 200 / 255 =
    // 0.78 gives 1 while 100 / 255 = 0.39 gives 0.
    Bytes px{255, 128, 1, 0, 255, 128, 1, 128, 255, 128, 1, 255, 200, 100, 50, 1};
    premultiply_alpha(px);
    const Bytes expected{0, 0, 0, 0, 128, 64, 1, 128, 255, 128, 1, 255, 1, 0, 0, 1};
    EXPECT_EQ(px, expected);
}

} // namespace
} // namespace kestrune

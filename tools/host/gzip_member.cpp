// Makes the installer's payload: one gzip member (RFC 1952) of the program file, with
// flags 0, modification time 0 and operating-system byte 255, so the same program
// always gives the same bytes. Streams, so the program is never whole in memory.
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

bool write_all(std::FILE* f, const unsigned char* data, std::size_t n)
{
    return std::fwrite(data, 1, n, f) == n;
}

bool put_le32(std::FILE* f, unsigned long v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return write_all(f, b, 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gzip_member PROGRAM_FILE OUTPUT.gz\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        std::fclose(in);
        return 1;
    }

    // ID1 ID2 CM FLG MTIME(4) XFL OS: deflate, no optional fields, no time, maximum
    // compression, unknown operating system.
    const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 255};
    bool ok = write_all(out, header, sizeof header);

    z_stream zs{};
    ok = ok && deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    std::vector<unsigned char> inbuf(1 << 16);
    std::vector<unsigned char> outbuf(1 << 16);
    unsigned long crc = crc32(0L, Z_NULL, 0);
    unsigned long length = 0;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const std::size_t n = std::fread(inbuf.data(), 1, inbuf.size(), in);
        if (std::ferror(in)) {
            ok = false;
            break;
        }
        flush = std::feof(in) ? Z_FINISH : Z_NO_FLUSH;
        crc = crc32(crc, inbuf.data(), static_cast<uInt>(n));
        length += static_cast<unsigned long>(n);
        zs.next_in = inbuf.data();
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = outbuf.data();
            zs.avail_out = static_cast<uInt>(outbuf.size());
            if (deflate(&zs, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            ok = ok && write_all(out, outbuf.data(), outbuf.size() - zs.avail_out);
        } while (ok && zs.avail_out == 0);
    }
    deflateEnd(&zs);
    ok = ok && put_le32(out, crc & 0xFFFFFFFFUL) && put_le32(out, length & 0xFFFFFFFFUL);
    std::fclose(in);
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "gzip_member: could not compress %s into %s\n", argv[1], argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}

#pragma once
// Small gzip members made by the tests themselves, with zlib.
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kestrune::testing {

using Bytes = std::vector<unsigned char>;

// Bytes shaped like a program: stretches of noise and of repeated text.
inline Bytes program_like(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = (i / 4096) % 2 == 0 ? static_cast<unsigned char>(rng())
                                     : static_cast<unsigned char>("MZ kestrune "[i % 12]);
    }
    return out;
}

inline Bytes deflate_raw(const Bytes& data)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline void put32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// One member: flags as given, the optional header fields they announce, the
// deflate data and the trailer.
inline Bytes gzip_member(const Bytes& data, unsigned char flags = 0, const Bytes& header_fields = {})
{
    Bytes out{0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 2, 255};
    out.insert(out.end(), header_fields.begin(), header_fields.end());
    const Bytes body = deflate_raw(data);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size()))));
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

} // namespace kestrune::testing

#pragma once
// The one owner of a zlib inflater, shared by the payload reader (raw deflate inside
// a gzip member) and the PNG path (a zlib stream inside IDAT chunks): the stream is
// ended on every path out.
#include <zlib.h>

namespace kestrune {

// The heap the decompressor uses comes from these, when given (for measuring).
struct ZlibAllocator {
    void* (*alloc)(void* opaque, unsigned items, unsigned size) = nullptr;
    void (*free)(void* opaque, void* address) = nullptr;
    void* opaque = nullptr;
};

class Inflater {
public:
    // `window_bits` as inflateInit2 takes them: -MAX_WBITS for raw deflate data,
    // MAX_WBITS for a zlib stream with its header and checksum.
    explicit Inflater(int window_bits, const ZlibAllocator& allocator = {}) noexcept;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // False when zlib could not set up its state (out of memory).
    [[nodiscard]] bool ok() const noexcept { return ok_; }
    [[nodiscard]] z_stream& stream() noexcept { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

} // namespace kestrune

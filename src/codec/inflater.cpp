/*
 * Sets up zlib's inflate state on construction and ends it on destruction, but only if the setup
 * succeeded.
 */
#include "codec/inflater.h"

namespace kestrune {

Inflater::Inflater(int window_bits, const ZlibAllocator& allocator) noexcept
{
    stream_.zalloc = allocator.alloc;
    stream_.zfree = allocator.free;
    stream_.opaque = allocator.opaque;
    ok_ = inflateInit2(&stream_, window_bits) == Z_OK;
}

Inflater::~Inflater()
{
    if (ok_) {
        inflateEnd(&stream_);
    }
}

} // namespace kestrune

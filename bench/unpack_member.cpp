// Unpacks a gzip member into a file through the install's own streaming unpack,
// with the member mapped into memory as the embedded payload is mapped with the exe.
// With --heap it prints the peak heap the unpack allocated (the mapping excluded).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "codec/gzip_stream.h"

namespace {

class FdSink final : public kestrune::ByteSink {
public:
    // The descriptor is borrowed: main opens it and closes it after the unpack.
    explicit FdSink(int fd) : fd_(fd) {}
    std::expected<void, kestrune::OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        // A write may take fewer bytes than asked, so the part taken is cut off and the rest
        // offered again: of 8192 bytes with 5000 taken, 3192 remain.
        while (!piece.empty()) {
            const ssize_t n = ::write(fd_, piece.data(), piece.size());
            if (n < 0) {
                return std::unexpected(kestrune::OsError{static_cast<std::uint32_t>(errno), "write"});
            }
            piece = piece.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    int fd_;
};

// The free callback receives only an address, so each block's size is remembered here. The map's
// own nodes are not counted.
struct HeapCounter {
    std::size_t current = 0;
    std::size_t peak = 0;
    std::unordered_map<void*, std::size_t> sizes;
};

void* counted_alloc(void* opaque, unsigned items, unsigned size)
{
    auto* counter = static_cast<HeapCounter*>(opaque);
    // Widened before multiplying, so the product is not computed in 32 bits.
    const std::size_t bytes = static_cast<std::size_t>(items) * size;
    void* p = std::malloc(bytes);
    if (p != nullptr) {
        counter->sizes[p] = bytes;
        counter->current += bytes;
        // The peak never falls: allocating 100 and 50, freeing 100, then allocating 30 leaves
        // current at 80 and peak at 150.
        counter->peak = std::max(counter->peak, counter->current);
    }
    return p;
}

void counted_free(void* opaque, void* address)
{
    auto* counter = static_cast<HeapCounter*>(opaque);
    // The size has to be read before the entry is erased.
    counter->current -= counter->sizes[address];
    counter->sizes.erase(address);
    std::free(address);
}

} // namespace

int main(int argc, char** argv)
{
    const bool heap = argc == 4 && std::strcmp(argv[1], "--heap") == 0;
    if (argc != 3 && !heap) {
        std::fprintf(stderr, "usage: unpack_member [--heap] MEMBER.gz OUTPUT\n");
        return 2;
    }
    // Both accepted forms end with the two paths, so counting from the end serves either.
    const char* member_path = argv[argc - 2];
    const char* output_path = argv[argc - 1];
    const int in = ::open(member_path, O_RDONLY);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        std::perror(member_path);
        return 1;
    }
    // An empty member stops here, since mmap refuses a length of zero.
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, in, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const int out = ::open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(output_path);
        return 1;
    }
    FdSink sink(out);
    HeapCounter counter;
    kestrune::ZlibAllocator allocator;
    if (heap) {
        // Without --heap the allocator keeps its default value and no bookkeeping is added to the
        // run. The counter is passed as the opaque pointer that both callbacks cast back.
        allocator = {&counted_alloc, &counted_free, &counter};
    }
    const auto result = kestrune::unpack_gzip_member(
        {static_cast<const unsigned char*>(mapped), static_cast<std::size_t>(st.st_size)}, sink, allocator);
    ::close(out);
    if (!result) {
        if (const auto* damage = std::get_if<kestrune::PayloadDamage>(&result.error())) {
            std::fprintf(stderr, "unpack failed: %s\n", damage->what);
        } else {
            // The error holds either payload damage or a system error; with the first ruled out,
            // this get cannot throw.
            const auto& os = std::get<kestrune::OsError>(result.error());
            std::fprintf(stderr, "unpack failed: %s (%u)\n", os.call, os.code);
        }
        return 1;
    }
    // Only a successful unpack reports a peak.
    if (heap) {
        std::printf("%zu\n", counter.peak);
    }
    return 0;
}

// Writes a stand-in for the real program file: the given size, made of 4 KiB blocks
// of which about 46 % are random (resources, compressed data), 30 % code-like
// (a skewed alphabet of opcode bytes) and 24 % string-table-like (words and NULs). Its
// gzip -9 member comes out at the real program's ratio (16,746,496 -> ~12.3 MB).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_program SIZE OUTPUT\n");
        return 2;
    }
    const std::size_t size = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* words[] = {"kestrune", "Quorvel", "audio", "buffer", "sample", "channel", "error", "file", "open",
                           "window", "render", "mixer", "stream", "format", "device", "volume", "\x00", "%s", "%d"};
    std::vector<unsigned char> block(4096);
    for (std::size_t written = 0; written < size; written += block.size()) {
        const double kind = unit(rng);
        if (kind < 0.46) {
            for (auto& b : block) {
                b = static_cast<unsigned char>(rng());
            }
        } else if (kind < 0.76) {
            // Opcode-like: a few frequent bytes, a long tail, some immediates.
            std::geometric_distribution<int> skew(0.15);
            for (auto& b : block) {
                b = static_cast<unsigned char>(unit(rng) < 0.03 ? rng() : static_cast<unsigned>(skew(rng)) * 7U);
            }
        } else {
            std::size_t at = 0;
            while (at < block.size()) {
                const char* w = words[rng() % (sizeof words / sizeof *words)];
                do {
                    block[at++] = static_cast<unsigned char>(*w);
                } while (at < block.size() && *w++ != '\0');
            }
        }
        const std::size_t n = std::min(block.size(), size - written);
        if (std::fwrite(block.data(), 1, n, out) != n) {
            std::perror(argv[2]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// Writes the installer's own digest into the slot its code reserves, right after
// linking and before any signature: seal_image FILE. The slot is found by its
// marker, which must occur exactly once.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "codec/image_digest.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seal_image FILE\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<unsigned char> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "seal_image: cannot read %s\n", path.c_str());
            return 1;
        }
    }
    constexpr std::string_view marker = "kestrune:seal:v1";
    static_assert(marker.size() == kestrune::kDigestMarkerSize);
    const auto first = std::search(file.begin(), file.end(), marker.begin(), marker.end());
    if (first == file.end() || std::search(first + 1, file.end(), marker.begin(), marker.end()) != file.end()) {
        std::fprintf(stderr, "seal_image: %s must hold the seal's marker exactly once\n", path.c_str());
        return 1;
    }
    if (const auto sealed = kestrune::seal_image(file, static_cast<std::size_t>(first - file.begin())); !sealed) {
        std::fprintf(stderr, "seal_image: %s: %s\n", path.c_str(), sealed.error().c_str());
        return 1;
    }
    // In place: the size does not change, and the file keeps its permissions.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.good()) {
        std::fprintf(stderr, "seal_image: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

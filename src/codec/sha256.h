#pragma once
// SHA-256 (FIPS 180-4), fed in pieces. The installer checks its own file with it
// before it touches anything; the build tool that writes the expected digest uses
// the same code, so the two cannot disagree on the rule.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrune {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    // The processor's SHA instructions where it has them, else plain C++; `portable`
    // always takes the plain rounds (to hold the two against each other).
    enum class Rounds { fastest, portable };
    explicit Sha256(Rounds rounds = Rounds::fastest) noexcept : portable_(rounds == Rounds::portable) {}

    void update(std::span<const unsigned char> bytes) noexcept;
    // The digest of everything given so far; the object is spent afterwards.
    [[nodiscard]] Sha256Digest finish() noexcept;

private:
    void compress(const unsigned char* block) noexcept;

    std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
    bool portable_ = false;
};

[[nodiscard]] Sha256Digest sha256(std::span<const unsigned char> bytes) noexcept;
[[nodiscard]] Sha256Digest sha256_portable(std::span<const unsigned char> bytes) noexcept;
// Whether this processor takes the SHA-instruction rounds.
[[nodiscard]] bool sha256_accelerated() noexcept;

} // namespace kestrune

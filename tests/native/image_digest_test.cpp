// The installer's check of its own file: SHA-256 itself, and the sealing rule on a
// small PE file made here (every byte flipped in turn, signatures appended).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/image_digest.h"
#include "codec/sha256.h"

namespace kestrune {
namespace {

std::string hex(const Sha256Digest& d)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::span<const unsigned char> bytes_of(const std::string& s)
{
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Sha256, KnownVectorsWholeAndInPieces)
{
    struct Case {
        std::string input, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56 and 64 bytes: the padding's three cases around one block (digests from
        // Python's hashlib, an implementation of its own).
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    };
    for (const Case& c : cases) {
        const std::string whole = hex(sha256(bytes_of(c.input)));
        if (!c.digest.empty()) {
            EXPECT_EQ(whole, c.digest) << c.input.size() << " bytes";
        }
        // The processor's SHA instructions (where it has them) and the plain rounds agree.
        EXPECT_EQ(hex(sha256_portable(bytes_of(c.input))), whole) << c.input.size() << " bytes";
        // Fed in uneven pieces, the digest is the same.
        for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 1000u}) {
            Sha256 hash;
            for (std::size_t at = 0; at < c.input.size(); at += piece) {
                hash.update(bytes_of(c.input).subspan(at, std::min(piece, c.input.size() - at)));
            }
            EXPECT_EQ(hex(hash.finish()), whole) << c.input.size() << " bytes in pieces of " << piece;
        }
    }
    if (!sha256_accelerated()) {
        std::printf("note: this processor has no SHA instructions; only the plain rounds were tested\n");
    }
    // The three padding cases really differ from each other (no block dropped).
    EXPECT_NE(hex(sha256(bytes_of(std::string(55, 'x')))), hex(sha256(bytes_of(std::string(56, 'x')))));
}

// A small PE file: headers at 0, one section (.rdata) at file 0x200, RVA 0x1000,
// holding the seal's slot at file 0x300.
struct Fixture {
    std::vector<unsigned char> file;
    std::size_t checksum_at = 0, security_at = 0, slot_at = 0x300;

    explicit Fixture(bool pe32_plus)
    {
        file.assign(0x600, 0);
        for (std::size_t i = 0; i < file.size(); ++i) {
            file[i] = static_cast<unsigned char>(i * 7 + 3); // no run of zeros to hide a flip in
        }
        const auto put16 = [&](std::size_t at, unsigned v) {
            file[at] = static_cast<unsigned char>(v);
            file[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        file[0] = 'M';
        file[1] = 'Z';
        put32(60, 0x80);
        put32(0x80, 0x00004550);
        put16(0x80 + 6, 1);
        const unsigned optional_size = pe32_plus ? 240 : 224;
        put16(0x80 + 20, optional_size);
        const std::size_t optional = 0x80 + 24;
        put16(optional, pe32_plus ? 0x20b : 0x10b);
        checksum_at = optional + 64;
        const std::size_t directories = optional + (pe32_plus ? 112 : 96);
        put32(directories - 4, 16);
        security_at = directories + 32;
        put32(security_at, 0);
        put32(security_at + 4, 0);
        const std::size_t section = optional + optional_size;
        put32(section + 8, 0x400);
        put32(section + 12, 0x1000);
        put32(section + 16, 0x400);
        put32(section + 20, 0x200);
        std::memcpy(&file[slot_at], "kestrune:seal:v1", kDigestMarkerSize);
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(slot_at + kDigestMarkerSize),
                  file.begin() + static_cast<std::ptrdiff_t>(slot_at + kDigestSlotSize), 0);
    }

    // What a signing tool does: checksum rewritten, padding to eight, the table
    // appended, the directory entry pointing at it.
    void sign(std::size_t table_size, std::size_t padding)
    {
        file[checksum_at] ^= 0x5A;
        file.insert(file.end(), padding, 0);
        const auto at = static_cast<std::uint32_t>(file.size());
        for (std::size_t i = 0; i < table_size; ++i) {
            file.push_back(static_cast<unsigned char>(i + 1));
        }
        for (int i = 0; i < 4; ++i) {
            file[security_at + i] = static_cast<unsigned char>(at >> (8 * i));
            file[security_at + 4 + i] = static_cast<unsigned char>(table_size >> (8 * i));
        }
    }
};

TEST(ImageDigest, EveryByteCountsExceptWhatSigningRewrites)
{
    for (const bool pe32_plus : {false, true}) {
        Fixture f(pe32_plus);
        ASSERT_TRUE(seal_image(f.file, f.slot_at));
        ASSERT_EQ(check_image(f.file, f.slot_at), Signature::absent);
        const auto layout = read_image_layout(f.file);
        ASSERT_TRUE(layout);
        EXPECT_EQ(file_offset_of(*layout, 0x1000 + 0x100), f.slot_at);
        EXPECT_FALSE(file_offset_of(*layout, 0x1000 + 0x400));

        std::vector<std::size_t> accepted;
        for (std::size_t i = 0; i < f.file.size(); ++i) {
            auto damaged = f.file;
            damaged[i] ^= 0x10;
            if (check_image(damaged, f.slot_at)) {
                accepted.push_back(i);
            }
        }
        // Only the PE checksum goes unchecked: signing rewrites it, and Windows
        // ignores it for a program.
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < 4; ++i) {
            expected.push_back(f.checksum_at + i);
        }
        EXPECT_EQ(accepted, expected) << (pe32_plus ? "PE32+" : "PE32");
    }
}

TEST(ImageDigest, ASignatureAppendedLaterStillChecks)
{
    Fixture f(true);
    ASSERT_TRUE(seal_image(f.file, f.slot_at));
    f.sign(/*table*/ 40, /*padding*/ 0);
    EXPECT_EQ(check_image(f.file, f.slot_at), Signature::present);

    // A signature is sealed over, never under: sealing a signed file is refused.
    auto resealed = f.file;
    EXPECT_FALSE(seal_image(resealed, f.slot_at));

    struct Case {
        const char* what;
        void (*damage)(Fixture&);
    };
    const Case cases[] = {
        {"a byte of the sealed part", [](Fixture& x) { x.file[0x250] ^= 1; }},
        {"cut inside the table", [](Fixture& x) { x.file.resize(x.file.size() - 1); }},
        {"a byte after the table", [](Fixture& x) { x.file.push_back(0); }},
        {"the table said to start before the sealed end", [](Fixture& x) { x.file[x.security_at + 1] ^= 0x01; }},
        {"the table's size wrong", [](Fixture& x) { x.file[x.security_at + 4] ^= 0x02; }},
        {"the slot's covered length changed", [](Fixture& x) { x.file[x.slot_at + 16] ^= 0x08; }},
    };
    for (const Case& c : cases) {
        Fixture damaged = f;
        c.damage(damaged);
        EXPECT_FALSE(check_image(damaged.file, damaged.slot_at)) << c.what;
    }

    // Padding up to eight zeros before the table is a signing tool's; anything else
    // in that gap is not.
    Fixture padded(true);
    padded.file.resize(0x5FD);
    ASSERT_TRUE(seal_image(padded.file, padded.slot_at));
    padded.sign(16, 3);
    EXPECT_EQ(check_image(padded.file, padded.slot_at), Signature::present);
    padded.file[0x5FE] = 1;
    EXPECT_FALSE(check_image(padded.file, padded.slot_at));
}

TEST(ImageDigest, UnsealedCutOrForeignFilesAreRefused)
{
    Fixture f(true);
    EXPECT_FALSE(check_image(f.file, f.slot_at)) << "never sealed";
    ASSERT_TRUE(seal_image(f.file, f.slot_at));
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
    };
    std::vector<Case> cases{
        {"cut at the end", {f.file.begin(), f.file.end() - 1}},
        {"cut inside the slot", {f.file.begin(), f.file.begin() + 0x310}},
        {"one byte more", f.file},
        {"not a PE file", std::vector<unsigned char>(0x600, 'x')},
        {"empty", {}},
    };
    cases[2].file.push_back(0);
    for (const Case& c : cases) {
        EXPECT_FALSE(check_image(c.file, f.slot_at)) << c.what;
    }
    // A slot overlapping the headers the digest leaves out cannot be sealed.
    Fixture overlapping(true);
    EXPECT_FALSE(seal_image(overlapping.file, overlapping.security_at));
}

} // namespace
} // namespace kestrune

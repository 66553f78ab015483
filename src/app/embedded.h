/*
 * Turns a pair of linker labels around embedded data into a span over the bytes themselves,
 * without a copy.
 */
#pragma once
// Byte ranges that the build embeds into the executable (cmake/Embed.cmake).
#include <cstddef>
#include <span>

// The end label is one past the last byte, so equal labels give an empty span.
#define KESTRUNE_DECLARE_EMBEDDED(symbol)                                              \
    extern "C" const unsigned char symbol##_begin[] asm("kestrune_" #symbol "_begin"); \
    extern "C" const unsigned char symbol##_end[] asm("kestrune_" #symbol "_end");     \
    inline std::span<const unsigned char> symbol##_bytes() noexcept                     \
    {                                                                                   \
        return {symbol##_begin, static_cast<std::size_t>(symbol##_end - symbol##_begin)}; \
    }

#include "ops/version_order.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrune {

namespace {

// The parts of a version, or nothing when the text is not one.
std::optional<std::vector<std::uint32_t>> parts_of(std::string_view text)
{
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // At most nine digits, so every part fits.
        if (part.empty() || part.size() > 9) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

} // namespace

std::strong_ordering compare_versions(std::string_view installed, std::string_view ours) noexcept
{
    const auto mine = parts_of(ours);
    const auto theirs = parts_of(installed);
    if (!theirs || !mine) {
        return theirs ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t n = std::max(theirs->size(), mine->size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = i < theirs->size() ? (*theirs)[i] : 0;
        const std::uint32_t b = i < mine->size() ? (*mine)[i] : 0;
        if (a != b) {
            return a <=> b;
        }
    }
    return std::strong_ordering::equal;
}

} // namespace kestrune

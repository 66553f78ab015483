#pragma once
// An operation that can fail gives success or the Spanish text the user will read.
#include <expected>
#include <string>

namespace kestrune {

using Outcome = std::expected<void, std::string>;

inline Outcome failure(std::string message)
{
    return std::unexpected(std::move(message));
}

} // namespace kestrune

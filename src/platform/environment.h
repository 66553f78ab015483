#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

// GetEnvironmentVariableW. Not set and not valid Unicode (an unpaired surrogate)
// both give nothing; a variable set to "" gives "".
[[nodiscard]] std::optional<std::string> environment_variable(std::string_view name);

} // namespace kestrune::platform

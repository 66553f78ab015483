#pragma once
// Runs without any window, for deployment tools: the install or the uninstall, a
// line per step in the log file when one is named, and an exit code that says how
// it went.
#include <span>

#include "app/run_options.h"

namespace kestrune {

[[nodiscard]] int run_silent(const RunOptions& options, std::span<const unsigned char> payload);

} // namespace kestrune

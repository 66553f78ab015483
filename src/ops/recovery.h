#pragma once
// The leftovers of a run that was killed (or lost its power) half-way, found through
// the journal and finished or undone by the next install or uninstall, which hold
// the setup lock while they do it.
#include <span>
#include <string>

namespace kestrune {

void finish_interrupted_runs(std::span<const std::string> file_extensions);

} // namespace kestrune

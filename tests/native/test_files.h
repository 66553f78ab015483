#pragma once
// Where a test finds a file of this machine (a font, a picture of assets/). Built as
// a 32-bit Windows program and run under emulation, a test sees another root: the
// runner copies the files there, keeping their paths, and names that root in
// KESTRUNE_TEST_FILES_ROOT (e.g. "Z:/work/files"). Unset, a path is used as it is.
#include <cstdlib>
#include <string>

namespace kestrune::testing {

inline std::string test_file(const std::string& path)
{
    const char* root = std::getenv("KESTRUNE_TEST_FILES_ROOT");
    return root != nullptr ? std::string(root) + path : path;
}

} // namespace kestrune::testing

// libFuzzer target: the path grammar on any text. The root is never longer than the
// path, a parent is a strict prefix of the path, and walking up the parents ends;
// the name checks answer for any UTF-16 text without reading out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    if (kestrune::platform::root_length(path) > path.size()) {
        std::abort();
    }
    std::string_view at = path;
    for (std::size_t steps = 0;; ++steps) {
        const auto parent = kestrune::platform::parent_of(at);
        if (!parent) {
            break;
        }
        if (parent->size() >= at.size() || at.substr(0, parent->size()) != *parent || steps > size) {
            std::abort();
        }
        at = *parent;
    }

    std::wstring wide;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    volatile bool reserved = kestrune::platform::is_reserved_device_name(wide);
    volatile bool survives = kestrune::platform::names_survive_literal_form(wide);
    (void)reserved;
    (void)survives;
    return 0;
}

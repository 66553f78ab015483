#include "platform/system_fonts.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "base/ascii.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestrune::platform {

namespace {

// Windows 8 and later: the UI faces of each script, most used first.
constexpr std::string_view kScriptFaces[] = {
    "segoeui.ttf",  // Latin, Greek, Cyrillic, Arabic, Hebrew
    "msyh.ttc",     // Chinese (simplified)
    "msjh.ttc",     // Chinese (traditional)
    "YuGothM.ttc",  // Japanese
    "meiryo.ttc",   // Japanese (Windows 8)
    "malgun.ttf",   // Korean
    "LeelawUI.ttf", // Thai and other South-East Asian scripts
    "leelawad.ttf", // Thai (Windows 8)
    "Nirmala.ttf",  // Devanagari and the other Indic scripts
    "seguisym.ttf", // symbols
    "arial.ttf",    // Arabic, Hebrew
    "tahoma.ttf",   // Arabic, Hebrew, Thai
    "simsun.ttc",   // Chinese
    "msgothic.ttc", // Japanese
    "gulim.ttc",    // Korean
};

bool is_font_file(std::string_view name) noexcept
{
    if (name.size() < 4) {
        return false;
    }
    const std::string_view extension = name.substr(name.size() - 4);
    return equals_ignoring_ascii_case(extension, ".ttf") || equals_ignoring_ascii_case(extension, ".ttc") ||
           equals_ignoring_ascii_case(extension, ".otf");
}

} // namespace

std::vector<std::string> system_font_files()
{
    wchar_t windows[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) {
        return {};
    }
    const std::string folder = to_utf8(std::wstring_view(windows, n)) + "\\Fonts";
    auto names = list_folder(folder);
    if (!names) {
        return {};
    }
    std::vector<std::string> files;
    for (const std::string_view face : kScriptFaces) {
        for (const std::string& name : *names) {
            if (equals_ignoring_ascii_case(name, face)) {
                files.push_back(folder + "\\" + name);
            }
        }
    }
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
        const bool listed = std::any_of(std::begin(kScriptFaces), std::end(kScriptFaces),
                                        [&](std::string_view face) { return equals_ignoring_ascii_case(name, face); });
        if (!listed && is_font_file(name)) {
            files.push_back(folder + "\\" + name);
        }
    }
    return files;
}

} // namespace kestrune::platform

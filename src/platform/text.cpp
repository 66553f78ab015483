/*
 * Converts between UTF-8 and UTF-16, each way in two calls: the first, given no buffer, returns
 * the length needed, and the second fills a string of that size. The source length is passed
 * along, so the text needs no terminating null.
 */
#include "platform/text.h"

#include <windows.h>

namespace kestrune::platform {

std::string to_utf8(std::wstring_view text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    // Without WC_ERR_INVALID_CHARS the conversion replaces unpaired surrogates by U+FFFD.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring to_utf16(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

} // namespace kestrune::platform

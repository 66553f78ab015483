// Starts a program with an exact command line, the way a deployment tool does, with
// no argument quoting in between: the line is read from a UTF-8 file (its first
// line), handed to CreateProcessW as it stands, and the child's exit code becomes
// this program's (and is printed whole on stdout). Exit 250 when the line cannot be read or started.
// A line can hold what no UTF-8 text can, half of a UTF-16 pair, the way a Windows
// program can pass it: written as its three-byte form (ED A0 80 is U+D800).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// UTF-8 to UTF-16, three-byte forms of U+D800..U+DFFF taken as those units alone
// (the lenient form of UTF-8 known as WTF-8). False on anything else malformed.
bool utf16_of(const std::string& text, std::wstring& out)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        unsigned long point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (byte(i + k) & 0x3F);
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (point >> 10));
            out += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
        } else {
            out += static_cast<wchar_t>(point);
        }
        i += length;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: launch_line LINE-FILE\n", stderr);
        return 250;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::wstring wide;
    if (line.empty() || !utf16_of(line, wide)) {
        std::fputs("launch_line: no line, or not UTF-8\n", stderr);
        return 250;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(/*application: the line's first word*/ nullptr, wide.data(), /*process security: default*/ nullptr,
                       /*thread security: default*/ nullptr, /*inherit handles*/ TRUE, /*flags*/ 0,
                       /*environment: ours*/ nullptr, /*current folder: ours*/ nullptr, &startup, &process) == FALSE) {
        std::fprintf(stderr, "launch_line: CreateProcessW failed (error %lu)\n", GetLastError());
        return 250;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 250;
    GetExitCodeProcess(process.hProcess, &code);
    // A POSIX parent sees only the low 8 bits of an exit code (1638 arrives as 102):
    // the whole code is printed too.
    std::printf("exit code %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

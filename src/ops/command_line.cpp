#include "ops/command_line.h"

#include "base/ascii.h"
#include "base/product.h"
#include "base/product_files.h"

#include <array>

namespace kestrune {

namespace {

// UTF-8 of the typographic single quotes U+2018 to U+201B.
constexpr std::array<std::string_view, 4> kTypographicQuotes{"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                                            "\xE2\x80\x9B"};

} // namespace

std::string escape_powershell_single_quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\'') {
            out += "''";
            ++i;
            continue;
        }
        bool doubled = false;
        // Each of these quotes is three bytes long, so it is matched and skipped whole; other
        // bytes are copied one by one, which keeps other multi-byte characters intact.
        for (const std::string_view quote : kTypographicQuotes) {
            if (text.substr(i).starts_with(quote)) {
                out += quote;
                out += quote;
                i += quote.size();
                doubled = true;
                break;
            }
        }
        if (!doubled) {
            out += text[i++];
        }
    }
    return out;
}

// The desktop folder stands in a double-quoted string, so PowerShell expands it when the script
// runs; the program path stands in a single-quoted one, where a $ is literal.
std::string shortcut_script(std::string_view program_path)
{
    std::string script = "$s=(New-Object -ComObject WScript.Shell).CreateShortcut(\"$([Environment]::GetFolderPath('Desktop'))\\";
    script += kShortcutName;
    script += "\"); $s.TargetPath='";
    script += escape_powershell_single_quoted(program_path);
    script += "'; $s.Save()";
    return script;
}

std::string quote_argument(std::string_view argument)
{
    const bool needs_quotes = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (needs_quotes) {
        out += '"';
    }
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled; elsewhere they stand as they are.
    out.append(needs_quotes ? backslashes * 2 : backslashes, '\\');
    if (needs_quotes) {
        out += '"';
    }
    return out;
}

// The program skips quote_argument because the first item is read up to the next double quote,
// with no backslash escapes; it must hold no double quote itself.
std::string command_line(std::string_view program, std::span<const std::string> arguments)
{
    std::string line = "\"";
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quote_argument(argument);
    }
    return line;
}

bool is_product_folder(std::string_view folder)
{
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.remove_suffix(1);
    }
    const std::size_t last = folder.find_last_of("\\/");
    if (last == std::string_view::npos) {
        return false;
    }
    const std::string_view leaf = folder.substr(last + 1);
    const std::string_view rest = folder.substr(0, last);
    const std::size_t before = rest.find_last_of("\\/:");
    const std::string_view parent = before == std::string_view::npos ? rest : rest.substr(before + 1);
    return equals_ignoring_ascii_case(leaf, product::kFolderName) && equals_ignoring_ascii_case(parent, product::kPublisher);
}

} // namespace kestrune

#pragma once
// Texts handed to other programs: the PowerShell script of the desktop shortcut and
// Windows command lines.
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

// A text for inside a single-quoted PowerShell string: every character PowerShell
// takes as a single quote (U+0027, U+2018, U+2019, U+201A, U+201B) is doubled.
[[nodiscard]] std::string escape_powershell_single_quoted(std::string_view text);

// The script that saves kestrune.lnk on the desktop with the program as its target.
[[nodiscard]] std::string shortcut_script(std::string_view program_path);

// One argument quoted by the rules CommandLineToArgvW reads back: quoted when it
// holds a space or a tab or is empty; a double quote is escaped with a backslash;
// backslashes before a double quote or before the closing quote are doubled.
[[nodiscard]] std::string quote_argument(std::string_view argument);

// The program in double quotes, then each argument quoted, separated by one space.
[[nodiscard]] std::string command_line(std::string_view program, std::span<const std::string> arguments);

// Whether a folder is the product's own (its last two components are
// Quorvel\kestrune_studio, in any case), so the uninstall may remove it whole.
[[nodiscard]] bool is_product_folder(std::string_view folder);

} // namespace kestrune

#pragma once
// The grammar of Windows paths as the file calls take them: roots, parents, and the
// names the \\?\ form would take literally where the ordinary form would not.
// Portable text rules, so the native tests and the fuzzer reach them.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrune::platform {

// How many leading characters of `path` are its root: "C:\", "C:", "\",
// "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\"; 0 for a relative path.
// Both separators count.
[[nodiscard]] std::size_t root_length(std::string_view path) noexcept;

// The folder that holds `path` (trailing separators ignored), or nothing when
// `path` is a root with no parent to create. A relative name without a separator
// has the empty parent.
[[nodiscard]] std::optional<std::string_view> parent_of(std::string_view path) noexcept;

// Why a folder text cannot be taken as it stands for a folder the installer records
// and later finds again: a relative text (no root, only "\", or a drive without its
// separator) depends on the current folder; a component ending in a dot or a space
// is silently changed by Windows, so the folder made would not be the one named.
// "." and ".." are fine: resolving the path takes them away.
enum class FolderTextProblem { none, relative, altered_name };
[[nodiscard]] FolderTextProblem folder_text_problem(std::string_view folder) noexcept;

// Whether two paths name the same place as far as their text says: ASCII letters in
// any case, either separator.
[[nodiscard]] bool same_windows_path(std::string_view a, std::string_view b) noexcept;

// Whether a name is one of the devices the ordinary form maps every folder to: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 (also with the superscript digits
// 1, 2 and 3), in any case, with or without an extension or trailing spaces.
[[nodiscard]] bool is_reserved_device_name(std::wstring_view name) noexcept;

// Whether every component of an absolute path in the \\?\ form (drive or UNC) is
// a name the ordinary form would also have kept as it is: no reserved device name
// and no name ending in a dot or a space ("." and ".." aside). A path in any other
// form (the device namespace \\.\ included) is refused.
[[nodiscard]] bool names_survive_literal_form(std::wstring_view extended) noexcept;

} // namespace kestrune::platform

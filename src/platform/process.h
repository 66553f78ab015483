#pragma once
// Starting other programs.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

// The system folder (GetSystemDirectoryW), e.g. C:\Windows\System32.
[[nodiscard]] std::expected<std::string, OsError> system_directory();

// Starts `application` (a full path: no search of the installer's or the current
// folder) with `command_line`, standard input from the null device, standard output
// and error into pipes that are read together on this thread until both end, then
// waits for it. Everything it printed and its status are discarded.
[[nodiscard]] std::expected<void, OsError> run_and_wait(std::string_view application, std::string_view command_line);

// Starts `application` with `command_line`, inheriting the installer's standard
// handles, environment and working folder, and returns at once without waiting;
// both process handles are closed.
[[nodiscard]] std::expected<void, OsError> start_detached(std::string_view application, std::string_view command_line);

// A handle of this process that a program started with start_handing_over can wait
// on (SYNCHRONIZE, inheritable).
[[nodiscard]] std::expected<UniqueHandle, OsError> inheritable_self_handle();

// Starts `application` with `command_line` and no window, handing it exactly
// `handles` (each inheritable) and no other handle of the installer's, and returns
// at once; both process handles are closed.
[[nodiscard]] std::expected<void, OsError> start_handing_over(std::string_view application,
                                                              std::string_view command_line,
                                                              std::span<void* const> handles);

} // namespace kestrune::platform

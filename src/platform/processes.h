#pragma once
// The processes of this session and their windows: which program file each runs,
// which hold a file (where the Restart Manager answers), and asking one to close.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/program_users.h"

namespace kestrune::platform {

// Every process whose program file could be read (CreateToolhelp32Snapshot, then
// QueryFullProcessImageNameW for each); a process that cannot be opened (another
// user's, a protected one) is left out: it cannot be running our files for us.
[[nodiscard]] std::expected<std::vector<ProcessImage>, OsError> process_images();

// The programs with a window that the Restart Manager lists as using any of
// `files`; none where it is missing or lists nothing (Wine's is a stub), or fails.
[[nodiscard]] std::vector<std::uint32_t> restart_manager_users(std::span<const std::string> files);

// Posts WM_CLOSE to every visible top-level window of these processes that no other
// window owns, as closing it by its title bar would; a process is never terminated.
// How many windows were asked.
unsigned ask_windows_to_close(std::span<const std::uint32_t> pids);

[[nodiscard]] std::uint32_t own_process_id() noexcept;

// Milliseconds since the system started, for waits.
[[nodiscard]] std::uint64_t monotonic_ms() noexcept;

// Asks `done` every `step_ms` until it says yes or `wait_ms` have passed, sleeping
// in between; whether it said yes.
[[nodiscard]] bool poll_until(const std::function<bool()>& done, std::uint64_t wait_ms, unsigned step_ms);

// The text form (S-1-5-…) of the user the process runs as; nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> process_user_sid();

} // namespace kestrune::platform

#pragma once
// An uninstall started from the installer's own copy in the install folder (the
// Installed-apps entry starts it there) must take that folder whole, but Windows
// does not delete a running program's file. The running file steps aside into a new
// temporary folder that only this user can write, with a random name; the uninstall
// then meets no file in use. When the process ends, a copy started from that folder
// waits for it, deletes the moved file, and goes itself: its file was opened for
// deletion on close before it ran, and that handle closes as it ends. The folder,
// empty by then, is left: no process of ours outlives the copy to remove it. No
// script, no fixed name; the copy takes no DLL from that folder (its imports are
// KnownDLLs and its search is the system folder only).
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Moves the running executable out of `folder` when it lies directly in it.
// Nothing happens otherwise, or when no private folder can be made.
void step_aside_from(std::string_view folder);

// Puts the running executable back where it was (the uninstall did not happen).
void step_back();

// If the running executable stepped aside, starts the copy that removes it and
// its folder once this process has ended. Called on every way out.
void remove_after_exit() noexcept;

// The part of that copy: given the handoff text of its command line (the inherited
// handles of the process that started it and of its own file, open for deletion),
// waits for that process, deletes the file it left, moves its own file out beside
// the folder and removes the folder. Acts only inside a folder of the form made
// above. Returns the exit code.
[[nodiscard]] int finish_removal(std::string_view handoff);

} // namespace kestrune::platform

#pragma once
// An uninstall started from the installer's own copy in the install folder (the
// Installed-apps entry starts it there) must take that folder whole, but Windows
// does not delete a running program's file. The running file steps aside into a new
// temporary folder that only this user can write, with a random name; the uninstall
// then meets no file in use. When the process ends, a copy started from that folder
// waits for it, deletes the moved file, and goes itself: its file was opened for
// deletion on close before it ran, and that handle closes as it ends; before that it
// renames its own file out beside the folder and removes the emptied folder. No
// script, no fixed name; the copy takes no DLL from that folder (its imports are
// KnownDLLs and its search is the system folder only). A run killed before its copy
// could start leaves a folder of that recognisable name, which the next install or
// uninstall removes.
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Where the running executable would step aside to, when it lies directly in
// `folder`: the private folder is made here, the move is left to step_aside, so
// that the caller can note the way back first. Nothing otherwise, or when no
// private folder can be made.
struct StepAside {
    std::string original; // where the running file is
    std::string folder;   // the private folder
    std::string now;      // where it will be
};
[[nodiscard]] std::optional<StepAside> plan_step_aside(std::string_view folder);

// Moves the running executable as planned; false when it could not move (it stays).
bool step_aside(const StepAside& plan);

// Removes what killed runs left under the temporary folder: private folders of the
// form made here and the renamed copies beside them; whatever is still in use stays.
void remove_stepped_aside_leftovers();

// If the running executable stepped aside, starts the copy that removes it and
// its folder once this process has ended. Called on every way out.
void remove_after_exit() noexcept;

// The part of that copy: given the handoff text of its command line (the inherited
// handles of the process that started it and of its own file, open for deletion),
// waits for that process, deletes the file it left, moves its own file out beside
// the folder and removes the folder. Acts only inside a folder of the form made
// above: anything else (a user typing the switch) is refused with false.
[[nodiscard]] bool finish_removal(std::string_view handoff);

} // namespace kestrune::platform

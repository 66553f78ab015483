#pragma once
// Removing what an install left: the file type, the program (and the product's own
// folder), the install record and the desktop shortcut, never a user's own files.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.h"
#include "ops/install.h"
#include "ops/journal.h"

namespace kestrune {

// The uninstall of the recorded folder, else of `install_dir` trimmed; `recorded_dir`
// is the install record as the caller read it. It decides before it destroys: the
// product's files move aside and are held for deletion, and only when all of them
// can go do the records go and the files with them; otherwise everything is put
// back and the install stays whole and listed. A recorded folder that cannot be
// reached, or a damaged record, fails without touching anything.
[[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions,
                                        const std::optional<std::string>& recorded_dir, std::string_view install_dir,
                                        unsigned long lock_wait = kSetupLockWait);

// The same, reading the install record first.
[[nodiscard]] Outcome perform_uninstall(std::span<const std::string> file_extensions, std::string_view install_dir);

// Finishes what a killed uninstall left, as its journal tells: completed once it had
// decided, else undone; the journal goes once that is done.
void finish_interrupted_removal(const RemovalJournal& journal, std::span<const std::string> file_extensions);

// The product's files in the journal's folder (and the folder when it goes whole);
// false when something stayed.
[[nodiscard]] bool finish_removal_files(const RemovalJournal& journal);

// The uninstall itself, for a caller that holds the setup lock and has finished
// what a killed run left.
[[nodiscard]] Outcome uninstall_recorded(std::span<const std::string> file_extensions,
                                         const std::optional<std::string>& recorded_dir, std::string_view install_dir);

} // namespace kestrune

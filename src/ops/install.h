#pragma once
// The whole install: folder, stale file, streaming unpack, size check, records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.h"
#include "base/product_files.h"
#include "ops/install_folder.h"
#include "ops/install_progress.h"
#include "ops/installed_apps.h"
#include "ops/journal.h"

namespace kestrune {

inline constexpr std::uint64_t kSmallestProgram = 1024;

// How long a run waits for another install or uninstall of this user to end.
inline constexpr unsigned long kSetupLockWait = 120'000;

// Whether an install may replace a newer version that is installed (a user or a
// deployment tool going back on purpose).
enum class Downgrade : bool { refused, allowed };

// Installs the program carried in `payload` (one gzip member) into the trimmed
// `install_dir` and records it; gives the first failing step, its text set.
// Whole or nothing: each file is written under a temporary name, flushed and moved
// over its final name; the registry is written after the files; a failure puts back
// every file, folder and record as it was before the run. Takes the setup lock and
// first finishes what a killed run left (ops/setup.cpp). Over a newer installed
// version it changes nothing and fails with Step::newer_installed, unless allowed.
// `lock_wait` (milliseconds) is for tests that hold the lock themselves; `progress`,
// where given, follows the run.
[[nodiscard]] Outcome perform_install(std::string_view install_dir, std::span<const unsigned char> payload,
                                      std::span<const std::string> file_extensions,
                                      unsigned long lock_wait = kSetupLockWait,
                                      Downgrade downgrade = Downgrade::refused, InstallProgress* progress = nullptr);

// Whether the volume of `folder` has room for what the install writes: the program
// (its size as the member's trailer states it) and, unless the installer runs from
// that very copy, the installer's copy beside it, each written whole before the files
// it replaces go (an upgrade's earlier files stay until the end). Step::no_room with
// both figures when not; a volume that cannot tell is taken as having room, and a disk
// that fills meanwhile is still undone whole.
[[nodiscard]] Outcome require_room(const InstallFolder& folder, std::span<const unsigned char> payload);

// The install itself, for a caller that holds the setup lock.
[[nodiscard]] Outcome install_into(const InstallFolder& folder, std::span<const unsigned char> payload,
                                   std::span<const std::string> file_extensions, InstallProgress* progress = nullptr);

// The product's files in a folder (never a user's), and the folder when that left
// it empty: for the earlier install when the program moved elsewhere.
void remove_product_files(std::string_view folder);

// The records of an install whose files are in place: file type, install record
// (with the folders it made) and the Installed-apps entry.
[[nodiscard]] Outcome write_install_records(const InstallFolder& folder, std::span<const std::string> file_extensions,
                                            const std::vector<std::string>& made);

// Finishes what a killed install left, as its journal tells: completed when every
// file was in place, else undone; the journal goes once that is done.
void finish_interrupted_install(const InstallJournal& journal, std::span<const std::string> file_extensions);

} // namespace kestrune

#pragma once
// The installed program, running: found before a run changes anything, and asked to
// close when the user (or /CLOSEAPPLICATIONS) says so. Never terminated.
#include <cstdint>
#include <string_view>

#include "app/outcome.h"
#include "ops/install_folder.h"

namespace kestrune {

// How many processes run the product's files in `folder` (its program, its
// installer copy), the installer's own process never.
[[nodiscard]] unsigned programs_running_in(std::string_view folder);

// Fails with Step::program_open (the folder as its detail, the processes counted)
// when any process runs the product's files in `folder`.
[[nodiscard]] Outcome require_program_closed(const InstallFolder& folder);

// Asks the program's windows to close (WM_CLOSE) and waits up to `wait_ms`, looking
// every quarter second: true once no process of it is left.
void close_programs_in(std::string_view folder);
[[nodiscard]] bool close_programs_and_wait(std::string_view folder, std::uint64_t wait_ms);

} // namespace kestrune

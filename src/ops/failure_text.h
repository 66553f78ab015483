#pragma once
// The Spanish text of every failure the operations report: the only place where a
// step and its cause become words, so each text says what really happened (what was
// undone, what stayed) and no step can borrow another's.
#include <string>

#include "app/outcome.h"

namespace kestrune {

// What the user reads (message box, or the silent log) when the installer's own file
// is damaged or cut short.
inline constexpr const char* kDamagedInstaller = "El instalador está dañado o incompleto. Descárguelo de nuevo.";

[[nodiscard]] std::string failure_text(const Failure& failure);

// The failure with its text set, as it leaves the operations for a screen or a log.
[[nodiscard]] std::unexpected<Failure> explained(Failure failure);

} // namespace kestrune

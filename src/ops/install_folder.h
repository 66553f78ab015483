#pragma once
// A folder as every step of an install or uninstall takes it: trimmed, absolute and
// canonical once, so that the folder recorded, the one compared with the running
// installer's and the one removed later are the same text for the same place.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/outcome.h"

namespace kestrune {

// Why a folder text is none, for failure_text to put in words.
struct FolderProblem {
    FolderRefusal reason = FolderRefusal::empty;
    std::optional<OsError> os; // unreadable: what the system said
    std::string folder;        // drive_root: the folder as Windows names it
};

// The failure of `step` for that reason.
[[nodiscard]] std::unexpected<Failure> refused(Step step, FolderProblem problem);

class InstallFolder {
public:
    // The folder a user typed, picked or passed with /D=, or why it cannot be one:
    // empty, relative, a name Windows would change, or so long that the program and
    // its uninstaller could not be started from it.
    [[nodiscard]] static std::expected<InstallFolder, FolderProblem> from_text(std::string_view typed);
    // The same for a folder to install into, which also may not be the root of a
    // drive or a share: the product's files would lie among everything else there,
    // and the folder could never go with them. (An install recorded there by an
    // earlier version is still found by from_text, so it can be uninstalled.)
    [[nodiscard]] static std::expected<InstallFolder, FolderProblem> for_install(std::string_view typed);

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // A file directly in the folder.
    [[nodiscard]] std::string file(std::string_view name) const;

    // The same place, as Windows compares names (ASCII case folded).
    [[nodiscard]] bool operator==(const InstallFolder& other) const noexcept;

private:
    explicit InstallFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

} // namespace kestrune

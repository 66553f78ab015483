/*
 * Turns a folder text into an InstallFolder, whose path is absolute by then, or into a
 * FolderProblem that refused wraps as the Failure of a step. from_text makes the checks and
 * for_install adds one more to its result. The constructor is private, so code that is handed an
 * InstallFolder need not check its path again.
 */
#include "ops/install_folder.h"

#include "ops/installed_apps.h"
#include "ops/paths.h"
#include "platform/os_error.h"
#include "platform/path_rules.h"
#include "platform/system_path.h"
#include "platform/text.h"

namespace kestrune {

namespace {

// CreateProcessW takes the program's path in at most MAX_PATH characters, its
// terminating NUL included.
constexpr std::size_t kLongestStartablePath = 259;

} // namespace

std::unexpected<Failure> refused(Step step, FolderProblem problem)
{
    Failure failure;
    failure.step = step;
    failure.os = problem.os;
    failure.folder = std::move(problem.folder);
    failure.refusal = problem.reason;
    return std::unexpected(std::move(failure));
}

std::expected<InstallFolder, FolderProblem> InstallFolder::from_text(std::string_view typed)
{
    const auto problem = [](FolderRefusal reason) { return std::unexpected(FolderProblem{reason, std::nullopt, {}}); };
    const std::string_view trimmed = trim_white_space(typed);
    if (trimmed.empty()) {
        return problem(FolderRefusal::empty);
    }
    // The text is judged before full_path_name, because an absolute result no longer shows that
    // the input was relative.
    switch (platform::folder_text_problem(trimmed)) {
    case platform::FolderTextProblem::relative:
        return problem(FolderRefusal::relative);
    case platform::FolderTextProblem::altered_name:
        return problem(FolderRefusal::altered_name);
    case platform::FolderTextProblem::none:
        break;
    }
    auto full = platform::full_path_name(trimmed);
    if (!full) {
        return std::unexpected(FolderProblem{FolderRefusal::unreadable, full.error(), {}});
    }
    // What counts is the setup copy's full path in UTF-16 units, not the folder's own length or
    // its bytes: 259 passes, 260 is too_long.
    if (platform::to_utf16(join_path(*full, kSetupCopyName)).size() > kLongestStartablePath) {
        return problem(FolderRefusal::too_long);
    }
    return InstallFolder(std::move(*full));
}

std::expected<InstallFolder, FolderProblem> InstallFolder::for_install(std::string_view typed)
{
    auto folder = from_text(typed);
    // A root has no parent. A problem found by from_text skips this test and is returned as it is.
    if (folder && !platform::parent_of(folder->path())) {
        return std::unexpected(FolderProblem{FolderRefusal::drive_root, std::nullopt, folder->path()});
    }
    return folder;
}

std::string InstallFolder::file(std::string_view name) const
{
    return join_path(path_, name);
}

bool InstallFolder::operator==(const InstallFolder& other) const noexcept
{
    return platform::same_windows_path(path_, other.path_);
}

} // namespace kestrune

/*
 * Turns the text of a folder into an InstallFolder or a Spanish message for the user. The
 * constructor is private, so text enters through from_text, directly or by way of for_install,
 * which adds one rule. The checks run from cheap to costly: trimming, then the shape of the text,
 * then resolution by Windows, then length.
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

std::expected<InstallFolder, std::string> InstallFolder::from_text(std::string_view typed)
{
    const std::string_view trimmed = trim_white_space(typed);
    if (trimmed.empty()) {
        return std::unexpected("Elija una ruta de instalación.");
    }
    // Checked on the text as typed, because Windows path resolution completes a relative path from
    // the current directory and drops trailing dots and spaces; afterwards neither problem could
    // be seen.
    switch (platform::folder_text_problem(trimmed)) {
    case platform::FolderTextProblem::relative:
        return std::unexpected("La carpeta de instalación debe ser una ruta completa, con su unidad (por ejemplo "
                               "C:\\Programas\\kestrune_studio).");
    case platform::FolderTextProblem::altered_name:
        return std::unexpected("La carpeta de instalación tiene un nombre que termina en punto o en espacio, que "
                               "Windows cambiaría al crearla. Elija otro nombre.");
    case platform::FolderTextProblem::none:
        break;
    }
    auto full = platform::full_path_name(trimmed);
    if (!full) {
        return std::unexpected("No se pudo entender la carpeta de instalación:\n" + platform::describe(full.error()));
    }
    // Measured on the resolved path with the setup copy's name joined on, in UTF-16 units as
    // Windows counts, not UTF-8 bytes. With an 18-unit file name and one separator, a folder of
    // 240 units gives 259 and passes; 241 gives 260 and is refused.
    if (platform::to_utf16(join_path(*full, kSetupCopyName)).size() > kLongestStartablePath) {
        return std::unexpected("La carpeta de instalación es demasiado larga: Windows no podría iniciar el programa "
                               "ni su desinstalador desde ella. Elija una ruta más corta.");
    }
    return InstallFolder(std::move(*full));
}

std::expected<InstallFolder, std::string> InstallFolder::for_install(std::string_view typed)
{
    auto folder = from_text(typed);
    // Tested on the resolved path, so a text that only resolves to a root is refused too. An error
    // from from_text skips this test and goes out unchanged.
    if (folder && !platform::parent_of(folder->path())) {
        return std::unexpected("La carpeta de instalación no puede ser la raíz de una unidad ni de una carpeta "
                               "compartida (" +
                               folder->path() + "). Elija una carpeta dentro de ella, por ejemplo "
                                                "C:\\Programas\\kestrune_studio.");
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

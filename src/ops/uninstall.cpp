#include "ops/uninstall.h"

#include "ops/command_line.h"
#include "ops/install.h"
#include "ops/installed_apps.h"
#include "ops/location.h"
#include "ops/paths.h"
#include "ops/registration.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/self_removal.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

const std::string kRemovalFailed =
    "No se pudo borrar la carpeta (cierre el programa o ejecute el instalador como administrador): ";

// An extension key may belong to another program by now, or hold values and
// subkeys of others: only our association goes, and the key only when that leaves
// it empty.
void remove_association(const RegistryKey& classes, const std::string& extension)
{
    const auto key = classes.open_for_all_access(extension);
    if (!key) {
        return;
    }
    const auto current = key->read_string("");
    if (!current || *current != kFileTypeName) {
        return;
    }
    if (!key->delete_value("")) {
        return;
    }
    if (key->empty()) {
        (void)classes.delete_key(extension);
    }
}

void remove_file_type(std::span<const std::string> file_extensions)
{
    const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
    if (!classes) {
        return;
    }
    for (const std::string& extension : file_extensions) {
        remove_association(*classes, extension);
    }
    (void)classes->delete_tree(kFileTypeName);
    platform::notify_associations_changed();
}

// A folder the user chose may hold their own files: take only what the install
// wrote, then the folder if that left it empty.
std::expected<void, OsError> remove_from_shared_folder(std::string_view folder)
{
    const std::string program = join_path(folder, kProgramFileName);
    if (platform::path_exists(program)) {
        if (auto deleted = platform::delete_file(program); !deleted) {
            return deleted;
        }
    }
    for (const char* ours : {kStaleProgramFileName, kSetupCopyName}) {
        const std::string file = join_path(folder, ours);
        if (platform::path_exists(file)) {
            (void)platform::delete_file(file);
        }
    }
    (void)platform::remove_empty_directory(folder);
    return {};
}

// Deletes the install record key; "Software\Quorvel" itself always stays.
void delete_install_record()
{
    const auto maker = RegistryKey::current_user().open_for_all_access("Software\\Quorvel");
    if (maker) {
        (void)maker->delete_key("kestrune_studio");
    }
}

} // namespace

Outcome perform_uninstall(std::span<const std::string> file_extensions, std::string_view install_dir)
{
    return perform_uninstall(file_extensions, read_recorded_install_dir(), install_dir);
}

Outcome perform_uninstall(std::span<const std::string> file_extensions, const std::optional<std::string>& recorded_dir,
                          std::string_view install_dir)
{
    remove_file_type(file_extensions);

    const std::string folder = recorded_dir ? *recorded_dir : std::string(trim_white_space(install_dir));

    if (!platform::path_exists(folder)) {
        delete_install_record();
        unlist_installed_app();
        return {};
    }

    auto removed = platform::require_directory(folder);
    if (removed) {
        // Run from our own copy in that folder, our running file steps aside first.
        platform::step_aside_from(folder);
        removed = is_product_folder(folder) ? platform::remove_tree(folder) : remove_from_shared_folder(folder);
    }
    if (!removed) {
        platform::step_back();
        return failure(kRemovalFailed + platform::describe(removed.error()));
    }

    delete_install_record();

    // The shortcut was saved where the shell says the Desktop is, which need not be
    // under the profile (OneDrive's folder backup moves it): both places are cleared.
    if (const auto profile = platform::environment_variable("USERPROFILE")) {
        (void)platform::delete_file(join_path(join_path(*profile, "Desktop"), "kestrune.lnk"));
    }
    if (const auto desktop = platform::desktop_folder()) {
        (void)platform::delete_file(join_path(*desktop, "kestrune.lnk"));
    }
    // Last, so an uninstall that stopped half-way stays listed and can be run again.
    unlist_installed_app();
    return {};
}

} // namespace kestrune

#include "ops/registration.h"

#include "base/product.h"
#include "ops/install_record.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace kestrune {

namespace {

using platform::RegistryKey;

// The open command: the quoted program path, a space and the quoted "%1".
std::string open_command(std::string_view program_path)
{
    // For C:\a b\p.exe this gives "C:\a b\p.exe" "%1"; without the quotes, a space in either path
    // would split it into several arguments.
    std::string command = "\"";
    command += program_path;
    command += "\" \"%1\"";
    return command;
}

// Every failure here ends the group silently; what was written stays.
void register_file_type(std::string_view program_path, std::span<const std::string> file_extensions)
{
    const auto classes = RegistryKey::current_user().open_for_all_access(kClassesKey);
    if (!classes) {
        return;
    }
    const auto file_type = classes->create(kFileTypeName);
    if (!file_type || !file_type->set_string("", kFileTypeDescription)) {
        return;
    }
    const auto command = file_type->create("shell\\open\\command");
    if (!command || !command->set_string("", open_command(program_path))) {
        return;
    }
    // An icon for the files, and the file type offered in "Open with" for each
    // extension: a default the user changed (UserChoice) wins over the extension's
    // own value, and without these the program would be neither shown nor offered.
    const auto icon = file_type->create("DefaultIcon");
    if (!icon || !icon->set_string("", std::string(program_path) + ",0")) {
        return;
    }
    for (const std::string& extension : file_extensions) {
        const auto key = classes->create(extension);
        if (!key || !key->set_string("", kFileTypeName)) {
            return;
        }
        const auto list = key->create(kOpenWithList);
        if (!list || !list->set_marker(kFileTypeName)) {
            return;
        }
    }
    const auto application = classes->create(kApplicationKey);
    if (!application || !application->set_string("FriendlyAppName", product::kDisplayName)) {
        return;
    }
    const auto application_command = application->create("shell\\open\\command");
    if (!application_command || !application_command->set_string("", open_command(program_path))) {
        return;
    }
    const auto types = application->create("SupportedTypes");
    if (!types) {
        return;
    }
    for (const std::string& extension : file_extensions) {
        if (!types->set_string(extension, "")) {
            return;
        }
    }
}

} // namespace

Outcome register_install(std::string_view trimmed_dir, std::string_view program_path,
                         std::span<const std::string> file_extensions)
{
    // The shell hears of it once, when the whole run is done (the install's tidy).
    register_file_type(program_path, file_extensions);

    if (auto written = InstallRecord::save_install_dir(trimmed_dir); !written) {
        return failure(Step::save_record, written.error());
    }
    return {};
}

} // namespace kestrune

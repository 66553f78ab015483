#include "ops/install.h"

#include <variant>

#include "codec/gzip_stream.h"

#include "codec/gzip_stream.h"
#include "ops/installed_apps.h"
#include "ops/paths.h"
#include "ops/registration.h"
#include "platform/files.h"

namespace kestrune {

namespace {

using platform::describe;

// The unpacked pieces go straight to the file as they come.
class FileSink final : public ByteSink {
public:
    explicit FileSink(platform::OutputFile& file) noexcept : file_(file) {}
    std::expected<void, OsError> write(std::span<const unsigned char> piece) noexcept override
    {
        return file_.write(piece);
    }

private:
    platform::OutputFile& file_;
};

std::string unpack_failure_text(const UnpackError& error)
{
    struct Text {
        std::string operator()(const PayloadDamage& damage) const { return damage.what; }
        std::string operator()(const OsError& os) const { return describe(os); }
    };
    return std::visit(Text{}, error);
}

} // namespace

Outcome perform_install(std::string_view install_dir, std::span<const unsigned char> payload,
                        std::span<const std::string> file_extensions)
{
    const std::string_view folder = trim_white_space(install_dir);
    if (folder.empty()) {
        return failure("Elija una ruta de instalación.");
    }

    if (const auto created = platform::create_directories(folder); !created) {
        return failure("No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador "
                       "como administrador, o elija otra ruta (recomendado: la carpeta bajo %LOCALAPPDATA% que viene "
                       "por defecto).\n\n" +
                       describe(created.error()));
    }

    const std::string stale = join_path(folder, kStaleProgramFileName);
    if (platform::path_exists(stale)) {
        (void)platform::delete_file(stale);
    }

    const std::string program = join_path(folder, kProgramFileName);
    auto file = platform::OutputFile::create_or_truncate(program);
    if (!file) {
        return failure("No se pudo crear kestrune.exe (permisos o carpeta inaccesible):\n" + describe(file.error()));
    }

    // The file is shared for deletion: a deletion asked for while it is open takes
    // effect when it is closed, so a rejected program never stays behind.
    FileSink sink(*file);
    if (const auto unpacked = unpack_gzip_member(payload, sink); !unpacked) {
        (void)platform::delete_file(program);
        file->close();
        return failure("Error al descomprimir el programa. Vuelva a compilar con build_installer.ps1 para generar "
                       "app_compressed.gz.\n\n" +
                       unpack_failure_text(unpacked.error()));
    }

    const auto size = platform::file_size(program);
    if (!size || *size < kSmallestProgram) {
        (void)platform::delete_file(program);
        file->close();
        return failure("El binario descomprimido no es válido o está casi vacío. Ejecute build_installer.ps1 y "
                       "vuelva a compilar el instalador.");
    }

    Outcome registered = register_install(folder, program, file_extensions);
    file->close();
    if (registered) {
        list_installed_app(folder, program);
    }
    return registered;
}

} // namespace kestrune

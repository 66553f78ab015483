#include "ops/failure_text.h"

#include "base/product.h"
#include "platform/os_error.h"

namespace kestrune {

namespace {

// The system's description of the error, else what was found wrong.
std::string cause_of(const Failure& failure)
{
    // The system's error wins when both are set, and the detail is then not shown.
    return failure.os ? platform::describe(*failure.os) : failure.detail;
}

// Why a folder given for an install can be none, as its user reads it.
std::string refused_folder_text(const Failure& failure)
{
    switch (failure.refusal.value_or(FolderRefusal::empty)) {
    case FolderRefusal::empty:
        return "Elija una ruta de instalación.";
    case FolderRefusal::relative:
        return "La carpeta de instalación debe ser una ruta completa, con su unidad (por ejemplo "
               "C:\\Programas\\kestrune_studio).";
    case FolderRefusal::altered_name:
        return "La carpeta de instalación tiene un nombre que termina en punto o en espacio, que Windows cambiaría "
               "al crearla. Elija otro nombre.";
    case FolderRefusal::unreadable:
        return "No se pudo entender la carpeta de instalación:\n" + cause_of(failure);
    case FolderRefusal::too_long:
        return "La carpeta de instalación es demasiado larga: Windows no podría iniciar el programa ni su "
               "desinstalador desde ella. Elija una ruta más corta.";
    case FolderRefusal::drive_root:
        return "La carpeta de instalación no puede ser la raíz de una unidad ni de una carpeta compartida (" +
               failure.folder + "). Elija una carpeta dentro de ella, por ejemplo C:\\Programas\\kestrune_studio.";
    }
    return cause_of(failure);
}

// What is wrong with the folder an install recorded: a description of the value,
// not advice for a folder the user would type.
std::string recorded_folder_text(const Failure& failure)
{
    if (!failure.refusal) {
        return cause_of(failure);
    }
    switch (*failure.refusal) {
    case FolderRefusal::empty:
        return "InstallDir está vacío.";
    case FolderRefusal::relative:
        return "InstallDir no es una ruta completa con su unidad.";
    case FolderRefusal::altered_name:
        return "InstallDir termina en punto o en espacio.";
    case FolderRefusal::unreadable:
        return "Windows no entiende InstallDir: " + cause_of(failure);
    case FolderRefusal::too_long:
        return "InstallDir es demasiado larga para iniciar el programa desde ella.";
    case FolderRefusal::drive_root:
        return "InstallDir es la raíz de una unidad.";
    }
    return cause_of(failure);
}

} // namespace

std::string failure_text(const Failure& failure)
{
    const std::string cause = cause_of(failure);
    switch (failure.step) {
    case Step::unnamed:
        return failure.message.empty() ? cause : failure.message;
    case Step::folder_refused:
        return refused_folder_text(failure);
    case Step::setup_busy:
        return "Otra instalación o desinstalación de KESTRUNE-STUDIO sigue en curso; espere a que termine y vuelva a "
               "intentarlo: " +
               cause;
    case Step::setup_lock:
        return "No se pudo comprobar si otra instalación de KESTRUNE-STUDIO está en curso, así que no se cambió "
               "nada: " +
               cause;
    case Step::install_journal:
        return "No se pudo anotar la instalación en el registro de Windows: " + cause;
    case Step::create_folder:
        return "No se pudo crear la carpeta. Si usaba \"Program Files\", hace falta ejecutar el instalador como "
               "administrador, o elija otra ruta (recomendado: la carpeta bajo %LOCALAPPDATA% que viene por "
               "defecto).\n\n" +
               cause;
    case Step::write_program:
        return "No se pudo crear kestrune.exe (permisos o carpeta inaccesible):\n" + cause;
    case Step::unpack:
        // A write that the system refused (a full disk, most often) is no fault of the
        // carried program: the advice to rebuild the installer is for damage only.
        if (failure.os) {
            return "No se pudo escribir kestrune.exe en la carpeta:\n" + cause;
        }
        return "Error al descomprimir el programa. Vuelva a compilar con build_installer.ps1 para generar "
               "app_compressed.gz.\n\n" +
               cause;
    case Step::program_too_small:
        return "El binario descomprimido no es válido o está casi vacío. Ejecute build_installer.ps1 y vuelva a "
               "compilar el instalador.";
    case Step::copy_installer:
        return "No se pudo guardar una copia del instalador en la carpeta (la desinstalación la necesita):\n" + cause;
    case Step::save_record:
        return "No se pudo guardar la ruta para desinstalar, así que la instalación se deshizo y todo quedó como "
               "estaba: " +
               cause;
    case Step::list_app:
        return "No se pudo anotar el programa en Aplicaciones instaladas de Windows: " + cause;
    case Step::uninstall_journal:
        return "No se pudo anotar la desinstalación en el registro de Windows, así que no se desinstaló nada (la "
               "instalación sigue completa): " +
               cause;
    case Step::remove_files:
        return "No se pudo borrar la carpeta (cierre el programa o ejecute el instalador como administrador): " + cause;
    case Step::forget_records:
        return "No se pudo borrar el registro de la instalación en Windows, así que no se desinstaló nada (la "
               "instalación sigue completa): " +
               cause;
    case Step::records_left:
        return "No se pudo borrar el registro de la instalación en Windows: " + cause;
    case Step::cannot_reach:
        return "No se pudo comprobar la carpeta instalada, así que no se desinstaló nada (la instalación sigue "
               "completa): " +
               cause;
    case Step::damaged_record:
        return "El registro de la instalación está dañado (InstallDir no es una carpeta completa), así que no se "
               "desinstaló nada para no dejar archivos sin desinstalador. Vuelva a instalar en la misma carpeta y "
               "desinstale después.\n\n" +
               recorded_folder_text(failure);
    case Step::newer_installed:
        return "Ya está instalada la versión " + failure.detail + " de KESTRUNE-STUDIO, más nueva que la de este "
               "instalador (" + product::kVersion + "), así que no se cambió nada.";
    case Step::no_room: {
        // Whole megabytes as Explorer rounds them: what is needed up, what is free down.
        constexpr std::uint64_t kMegabyte = 1024 * 1024;
        return "No hay espacio suficiente en el disco para instalar KESTRUNE-STUDIO en " + failure.folder +
               ": se necesitan " + std::to_string((failure.needed + kMegabyte - 1) / kMegabyte) + " MB y hay " +
               std::to_string(failure.available / kMegabyte) + " MB libres. No se cambió nada.";
    }
    case Step::damaged_installer:
        return failure.detail.empty() ? std::string(kDamagedInstaller)
                                      : std::string(kDamagedInstaller) + " (" + failure.detail + ")";
    case Step::program_open:
        return "KESTRUNE-STUDIO está abierto (" + std::to_string(failure.count) +
               (failure.count == 1 ? " proceso" : " procesos") + " en " + failure.folder +
               "), así que no se cambió nada. Ciérrelo y vuelva a intentarlo.";
    }
    return cause;
}

// Takes the failure by value, so the text can be set on this copy before it is moved into the
// result. Calling it again on a named step rebuilds the same text.
std::unexpected<Failure> explained(Failure failure)
{
    failure.message = failure_text(failure);
    return std::unexpected(std::move(failure));
}

} // namespace kestrune

#pragma once
// What the user asked for in a frame, as the screens report it: like an ImGui widget
// that only says "pressed", a screen names the request and the record decides what
// it does (InstallerApp::apply).
namespace kestrune {

enum class Action {
    none,
    start,           // "COMENZAR"
    ask_uninstall,   // "DESINSTALAR"
    back,            // "ATRÁS", "CANCELAR", "VOLVER"
    pick_folder,     // the folder button of Configure
    install,         // "INSTALAR"
    uninstall,       // "SÍ, ELIMINAR"
    create_shortcut, // "ESCRITORIO"
    open_program,    // "ABRIR APP"
    exit,            // "SALIR"
    close_program,   // "CERRAR Y CONTINUAR"
    install_anyway,  // "INSTALAR <versión>", over a newer installed version
};

} // namespace kestrune

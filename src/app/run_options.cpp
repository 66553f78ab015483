#include "app/run_options.h"

#include <cstdint>

#include "base/ascii.h"
#include "base/try.h"

namespace kestrune {

namespace {

bool is_blank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// The command line after the program's name, which is quoted or ends at a blank.
std::string_view after_program(std::string_view line) noexcept
{
    // For a quoted program name the result starts right after the closing quote, usually with a
    // blank. A quote that never closes leaves nothing to parse, which gives the default options.
    if (!line.empty() && line.front() == '"') {
        const std::size_t end = line.find('"', 1);
        return end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
    }
    std::size_t end = 0;
    while (end < line.size() && !is_blank(line[end])) {
        ++end;
    }
    return line.substr(end);
}

// The reason is set in the middle of a sentence, so it is passed without a full stop or the
// general heading.
std::unexpected<std::string> refused(std::string why)
{
    return std::unexpected("Argumentos no válidos: " + std::move(why) + ". Use /? para ver las opciones.");
}


// Takes one switch, its value (when it has one) already cut out.
std::expected<void, std::string> take_switch(RunOptions& options, std::string_view name, std::optional<std::string> value)
{
    const auto needs_value = [&](std::optional<std::string>& slot) -> std::expected<void, std::string> {
        if (!value || value->empty()) {
            return refused(std::string(name) + "= sin valor");
        }
        slot = std::move(*value);
        return {};
    };
    if (equals_ignoring_ascii_case(name, "/D")) {
        return needs_value(options.folder);
    }
    if (equals_ignoring_ascii_case(name, "/LOG")) {
        return needs_value(options.log);
    }
    if (equals_ignoring_ascii_case(name, "/HANDOFF")) {
        return needs_value(options.handoff);
    }
    if (value) {
        return refused("la opción " + std::string(name) + " no lleva valor");
    }
    if (equals_ignoring_ascii_case(name, "/S")) {
        options.silent = true;
    } else if (equals_ignoring_ascii_case(name, "/UNINSTALL")) {
        options.uninstall = true;
    } else if (equals_ignoring_ascii_case(name, "/CPU")) {
        options.cpu = true;
    } else if (equals_ignoring_ascii_case(name, "/CLOSEAPPLICATIONS")) {
        options.close_applications = true;
    } else if (equals_ignoring_ascii_case(name, "/ALLOWDOWNGRADE")) {
        options.allow_downgrade = true;
    } else if (name == "/?") {
        options.help = true;
    } else {
        return refused("opción desconocida " + std::string(name));
    }
    return {};
}

// A switch quoted whole, as argument quoting produces it: "/D=C:\Program Files\X".
std::expected<void, std::string> take_quoted_switch(RunOptions& options, std::string_view inner)
{
    // Only the first equals sign separates, so "/D=C:\a=b" gives the folder C:\a=b. Inside quotes
    // /D ends at the closing quote, and more switches may follow it.
    const std::size_t equals = inner.find('=');
    if (equals == std::string_view::npos) {
        return take_switch(options, inner, std::nullopt);
    }
    return take_switch(options, inner.substr(0, equals), std::string(inner.substr(equals + 1)));
}

} // namespace

std::expected<RunOptions, std::string> parse_run_options(std::string_view command_line)
{
    RunOptions options;
    std::string_view rest = after_program(command_line);
    for (;;) {
        while (!rest.empty() && is_blank(rest.front())) {
            rest.remove_prefix(1);
        }
        if (rest.empty()) {
            return options;
        }
        // This must come before the test for a leading slash, which would refuse the opening quote
        // as something that is not an option.
        if (rest.starts_with("\"/")) {
            const std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) {
                return refused("comillas sin cerrar");
            }
            KESTRUNE_TRY(take_quoted_switch(options, rest.substr(1, close - 1)));
            rest.remove_prefix(close + 1);
            continue;
        }
        if (rest.front() != '/') {
            std::size_t end = 0;
            while (end < rest.size() && !is_blank(rest[end])) {
                ++end;
            }
            return refused("\"" + std::string(rest.substr(0, end)) + "\" no es una opción");
        }
        // The scan starts past the slash and stops only at a blank or an equals sign, so "/S/CPU"
        // is one unknown name, not two switches.
        std::size_t end = 1;
        while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '=') {
            ++end;
        }
        const std::string_view name = rest.substr(0, end);
        const bool has_value = end < rest.size() && rest[end] == '=';
        rest.remove_prefix(end + (has_value ? 1 : 0));
        std::optional<std::string> value;
        if (has_value && equals_ignoring_ascii_case(name, "/D")) {
            // The rest of the line, spaces and all: deployment tools do not quote it.
            std::string_view folder = rest;
            // Only blanks at the end are dropped. In "/D=C:\My Apps /S" the folder is "C:\My Apps
            // /S" and silent stays false; quotation marks would also become part of the folder.
            while (!folder.empty() && is_blank(folder.back())) {
                folder.remove_suffix(1);
            }
            value = std::string(folder);
            // With nothing left, the next turn of the loop returns the options.
            rest = {};
        } else if (has_value && !rest.empty() && rest.front() == '"') {
            const std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos) {
                return refused(std::string(name) + "= con comillas sin cerrar");
            }
            value = std::string(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        } else if (has_value) {
            // An unquoted value ends at the first blank. It may be empty, as in "/LOG= x", and is
            // then refused when the switch is taken.
            std::size_t stop = 0;
            while (stop < rest.size() && !is_blank(rest[stop])) {
                ++stop;
            }
            value = std::string(rest.substr(0, stop));
            rest.remove_prefix(stop);
        }
        KESTRUNE_TRY(take_switch(options, name, std::move(value)));
    }
}

bool mentions_silent_switch(std::string_view command_line) noexcept
{
    const std::string_view rest = after_program(command_line);
    // This looks at blank-separated words without following quotes or values, because the line may
    // be one the parser could not read. "/D=C:\X /S" therefore counts as silent here, though the
    // parser takes that /S as part of the folder.
    for (std::size_t at = 0; at < rest.size(); ++at) {
        const bool word_start = at == 0 || is_blank(rest[at - 1]);
        const bool word_end = at + 2 >= rest.size() || is_blank(rest[at + 2]);
        if (word_start && rest[at] == '/' && at + 1 < rest.size() && (rest[at + 1] == 'S' || rest[at + 1] == 's') &&
            word_end) {
            return true;
        }
    }
    return false;
}

bool has_unpaired_surrogate(std::wstring_view text) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The end of the text is tested first, so the next unit is read only when there is
            // one. D83D DE00 is a whole pair and both units are skipped; a low half met on its
            // own, as in DE00 D83D, is caught by the branch below.
            if (i + 1 == text.size() || static_cast<std::uint32_t>(text[i + 1]) < 0xDC00 ||
                static_cast<std::uint32_t>(text[i + 1]) > 0xDFFF) {
                return true;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

bool is_system_account(std::string_view user_sid) noexcept
{
    return equals_ignoring_ascii_case(user_sid, "S-1-5-18");
}

int exit_code_for(const Failure& failure, bool uninstall) noexcept
{
    // The Win32 codes of a full disk: ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL.
    constexpr std::uint32_t kDiskFull = 112;
    constexpr std::uint32_t kHandleDiskFull = 39;
    switch (failure.step) {
    case Step::setup_busy:
        return kExitSetupBusy;
    case Step::program_open:
        return kExitProgramOpen;
    case Step::newer_installed:
        return kExitNewerInstalled;
    case Step::damaged_installer:
        return kExitDamagedInstaller;
    case Step::no_room:
        return kExitDiskFull;
    default:
        break;
    }
    if (failure.os && (failure.os->code == kDiskFull || failure.os->code == kHandleDiskFull)) {
        return kExitDiskFull;
    }
    return uninstall ? kExitUninstallFailed : kExitInstallFailed;
}

std::string usage_text()
{
    return "Instalador de KESTRUNE-STUDIO\n\n"
           "Sin opciones: abre el instalador.\n\n"
           "/S\tinstala sin ventana en la carpeta propuesta\n"
           "/D=carpeta\tinstala en esa carpeta (la última opción, sin comillas)\n"
           "/UNINSTALL\tabre la desinstalación; con /S, desinstala sin ventana\n"
           "/LOG=\"archivo\"\tañade al archivo una línea por paso\n"
           "/CLOSEAPPLICATIONS\tcon /S, pide a KESTRUNE-STUDIO que se cierre si está abierto\n"
           "/ALLOWDOWNGRADE\tcon /S, instala esta versión aunque haya una más nueva instalada\n"
           "/CPU\tdibuja sin OpenGL (si el controlador gráfico dibuja mal)\n"
           "/?\tmuestra esta ayuda\n\n"
           "Códigos de salida: 0 correcto, 1 no se pudo abrir la ventana, 2 una imagen del instalador está dañada, "
           "3 la instalación falló, 4 la desinstalación falló, "
           "5 argumentos no válidos, 6 instalador dañado (descárguelo de nuevo), "
           "7 KESTRUNE-STUDIO está abierto, 8 ejecutado como cuenta del sistema, 112 disco lleno, "
           "1618 otra instalación en curso (vuelva a intentarlo), 1638 ya hay una versión más nueva instalada.";
}

} // namespace kestrune

#include "app/run_options.h"

namespace kestrune {

namespace {

bool is_blank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

bool equals_ignoring_case(std::string_view a, std::string_view upper) noexcept
{
    if (a.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// The command line after the program's name, which is quoted or ends at a blank.
std::string_view after_program(std::string_view line) noexcept
{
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

std::unexpected<std::string> refused(std::string why)
{
    return std::unexpected("Argumentos no válidos: " + std::move(why) + ". Use /? para ver las opciones.");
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
        if (rest.front() != '/') {
            std::size_t end = 0;
            while (end < rest.size() && !is_blank(rest[end])) {
                ++end;
            }
            return refused("\"" + std::string(rest.substr(0, end)) + "\" no es una opción");
        }
        std::size_t end = 1;
        while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '=') {
            ++end;
        }
        const std::string_view name = rest.substr(0, end);
        const bool has_value = end < rest.size() && rest[end] == '=';
        rest.remove_prefix(end + (has_value ? 1 : 0));

        if (equals_ignoring_case(name, "/D") && has_value) {
            // The rest of the line, spaces and all: deployment tools do not quote it.
            std::string_view folder = rest;
            while (!folder.empty() && is_blank(folder.back())) {
                folder.remove_suffix(1);
            }
            if (folder.empty()) {
                return refused("/D= sin carpeta");
            }
            options.folder = std::string(folder);
            return options;
        }
        if ((equals_ignoring_case(name, "/LOG") || equals_ignoring_case(name, "/HANDOFF")) && has_value) {
            std::string value;
            if (!rest.empty() && rest.front() == '"') {
                const std::size_t close = rest.find('"', 1);
                if (close == std::string_view::npos) {
                    return refused(std::string(name) + "= con comillas sin cerrar");
                }
                value = std::string(rest.substr(1, close - 1));
                rest.remove_prefix(close + 1);
            } else {
                std::size_t stop = 0;
                while (stop < rest.size() && !is_blank(rest[stop])) {
                    ++stop;
                }
                value = std::string(rest.substr(0, stop));
                rest.remove_prefix(stop);
            }
            if (value.empty()) {
                return refused(std::string(name) + "= sin valor");
            }
            (equals_ignoring_case(name, "/LOG") ? options.log : options.handoff) = std::move(value);
            continue;
        }
        if (has_value) {
            return refused("la opción " + std::string(name) + " no lleva valor");
        }
        if (equals_ignoring_case(name, "/S")) {
            options.silent = true;
        } else if (equals_ignoring_case(name, "/UNINSTALL")) {
            options.uninstall = true;
        } else if (name == "/?") {
            options.help = true;
        } else {
            return refused("opción desconocida " + std::string(name));
        }
    }
}

bool mentions_silent_switch(std::string_view command_line) noexcept
{
    const std::string_view rest = after_program(command_line);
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

std::string usage_text()
{
    return "Instalador de KESTRUNE-STUDIO\n\n"
           "Sin opciones: abre el instalador.\n\n"
           "/S\tinstala sin ventana en la carpeta propuesta\n"
           "/D=carpeta\tinstala en esa carpeta (la última opción, sin comillas)\n"
           "/UNINSTALL\tabre la desinstalación; con /S, desinstala sin ventana\n"
           "/LOG=archivo\tañade al archivo una línea por paso\n"
           "/?\tmuestra esta ayuda\n\n"
           "Códigos de salida: 0 correcto, 3 la instalación falló, 4 la desinstalación falló, "
           "5 argumentos no válidos.";
}

} // namespace kestrune

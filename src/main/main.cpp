// Process entry: the command line, the window run (its start-up in order and the
// loop) and the silent run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/embedded.h"
#include "app/run_options.h"
#include "base/product.h"
#include "main/logged_operations.h"
#include "main/presentation.h"
#include "main/run_log.h"
#include "main/self_check.h"
#include "main/silent.h"
#include "main/startup.h"
#include "main/startup_trace.h"
#include "main/window.h"
#include "ops/system_operations.h"
#include "platform/environment.h"
#include "platform/processes.h"
#include "platform/self_removal.h"
#include "platform/text.h"

KESTRUNE_DECLARE_EMBEDDED(program_payload)

namespace kestrune {
namespace {

constexpr const char* kNoWindow =
    "No se pudo abrir la ventana del instalador: este equipo no ofrece la ventana gráfica que necesita.";
constexpr const char* kImageFailed = "No se pudo cargar una imagen del instalador.";

// A start-up failure is never silent: the line goes to stderr for a caller that
// captured it, and a person who double-clicked reads the reason in a message box
// (a GUI program has no console).
int report(const char* prefix, const std::string& text, const char* reason, int status)
{
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
    std::fflush(stderr);
    show_message_box(std::string(reason) + "\n\n" + text, MB_ICONERROR);
    return status;
}

int report_damage(const SelfCheck& checked)
{
    return report("Damaged installer: ", checked.detail, kDamagedInstaller, kExitDamagedInstaller);
}

int run(const RunOptions& options)
{
    // The installer's own file is checked beside the start-up and the first frames,
    // which do not wait for it: a large carried program would hold the window back
    // for as long as its bytes take to read. Nothing is put in place or removed before
    // the verdict, and a damaged file ends the run as soon as it is known.
    SelfCheckInBackground self_check;
    // A damaged file explains a failure of its own start-up better than the failure.
    const auto fail = [&self_check](const char* prefix, const std::string& text, const char* reason, int status) {
        const SelfCheck checked = self_check.result();
        return checked.damaged ? report_damage(checked) : report(prefix, text, reason, status);
    };
    // The first screen's picture and the fonts, the longest parts before the first
    // frame, are made beside the rest.
    PictureDecoding pictures;
    FontBaking fonts(expected_scale());
    Presentation presentation;
    if (auto started = presentation.start(options.cpu, fonts); !started) {
        return fail("Error: ", started.error(), kNoWindow, kExitWindowFailed);
    }
    // The record (and with it the textures) goes while the renderer still exists.
    auto app = create_installer_app(options.folder, pictures, presentation.renderer());
    if (!app) {
        return fail("Failed to load image ", app.error(), kImageFailed, kExitImageFailed);
    }
    startup_mark("textures made");
    presentation.open_to_readers();
    // Goes before the check: an install running beside the frames has ended before it.
    // Support asks for it when an install failed: every window run leaves its log.
    const RunLog log = window_run_log();
    LoggedOperations ops(
        std::make_unique<SystemOperations>(program_payload_bytes(),
                                           [&self_check] { return verdict_of(self_check.result()); }),
        log);
    bool verdict_told = false;
    // The verdict, once it is known: a damaged file ends the run (nothing was changed:
    // every operation waits for it); what could not be checked goes to stderr.
    const auto damaged = [&self_check, &verdict_told, &log]() -> std::optional<SelfCheck> {
        if (verdict_told) {
            return std::nullopt;
        }
        const std::optional<SelfCheck> checked = self_check.ready();
        if (!checked) {
            return std::nullopt;
        }
        verdict_told = true;
        startup_mark("own file checked");
        if (checked->damaged) {
            log(std::string("comprobación: ") + kDamagedInstaller + " (" + checked->detail + ")");
            return checked;
        }
        if (!checked->detail.empty()) {
            log("comprobación: " + checked->detail);
            std::fprintf(stderr, "Self-check: %s\n", checked->detail.c_str());
            std::fflush(stderr);
        }
        return std::nullopt;
    };
    if (options.uninstall) {
        // Started from the Installed-apps entry: straight to the confirmation, for
        // the recorded folder, as "DESINSTALAR" would.
        app->apply(Action::ask_uninstall, ops);
    }
    // Shown only with the first frame (painted as it shows), with everything that
    // frame needs at hand, instead of an empty window while the pictures decode.
    // The first frame goes out before any message is taken, and without setting the
    // pointer's shape: the first pointer a process sets can be slow to make (50 ms
    // under Wine), and the window would wait for it, empty.
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
#ifdef KESTRUNE_FAULT_INJECTION
    // Test builds only: each frame as slow as a starved machine's, to show that input
    // does not depend on how long a frame takes.
    const auto delay = platform::environment_variable("KESTRUNE_TEST_FRAME_DELAY_MS");
    const DWORD frame_delay_ms = delay ? static_cast<DWORD>(std::strtoul(delay->c_str(), nullptr, 10)) : 0;
    // With the discs held still (create_installer_app), the caret holds still too.
    if (!app->animated) {
        io.ConfigInputTextCursorBlink = false;
    }
    // The frames presented so far, written to this file after each one: a test tells
    // from outside whether anything is drawn while the window is minimized.
    const auto frame_count_file = platform::environment_variable("KESTRUNE_TEST_FRAME_COUNT_FILE");
    unsigned long frames_presented = 0;
#endif
    bool first = true;
    // A frame follows as soon as one is presented: the background animates without
    // pause, so no repaint is ever requested.
    do {
        if (const std::optional<SelfCheck> checked = damaged()) {
            return report_damage(*checked);
        }
        if (auto delivered = deliver_textures(pictures, presentation.renderer(), *app); !delivered) {
            return fail("Failed to load image ", delivered.error(), kImageFailed, kExitImageFailed);
        }
        presentation.frame(*app, ops);
#ifdef KESTRUNE_FAULT_INJECTION
        if (frame_delay_ms > 0) {
            Sleep(frame_delay_ms);
        }
        if (frame_count_file) {
            if (std::FILE* out = _wfopen(platform::to_utf16(*frame_count_file).c_str(), L"w")) {
                std::fprintf(out, "%lu\n", ++frames_presented);
                std::fclose(out);
            }
        }
#endif
        if (std::exchange(first, false)) {
            startup_mark("first frame presented");
            // Once the window is up: a slow temporary folder never holds it back.
            log.set_aside_when_grown();
            log(std::string("ventana: KESTRUNE-STUDIO ") + product::kVersion + (options.uninstall ? ", /UNINSTALL" : ""));
            io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
            pictures.decode_the_rest();
        }
    } while (pump_messages() && presentation.wait_while_unseen());
    return 0;
}

} // namespace
} // namespace kestrune

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    kestrune::startup_mark("entry");
    // An installer is run from a Downloads folder full of other files: before anything
    // can load a library, the search is limited to the system folder, so that no
    // planted DLL of a system name is taken from beside the installer or from the
    // current folder. Without the newer call, the current folder at least goes.
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) == FALSE) {
        SetDllDirectoryW(L"");
    }
    const std::wstring_view wide_line = GetCommandLineW();
    const std::string line = kestrune::platform::to_utf8(wide_line);
    // A half of a UTF-16 pair has no UTF-8 form: a folder named with one would be
    // installed under another name (U+FFFD), so such a line is refused whole.
    const auto options = kestrune::has_unpaired_surrogate(wide_line)
                             ? std::expected<kestrune::RunOptions, std::string>(
                                   std::unexpected(std::string(kestrune::kUnpairedSurrogateRefused)))
                             : kestrune::parse_run_options(line);
    if (options && options->handoff) {
        // Only the installer itself starts a copy with this switch, with the handles it
        // hands over; typed by anyone else it is an unknown switch.
        if (kestrune::platform::finish_removal(*options->handoff)) {
            return 0;
        }
        std::fprintf(stderr, "%s\n", kestrune::kInternalSwitchRefused);
        std::fflush(stderr);
        return kestrune::kExitBadArguments;
    }
    if (!options) {
        // A deployment tool reads the exit code; a person gets the reason in a box.
        std::fprintf(stderr, "%s\n", options.error().c_str());
        std::fflush(stderr);
        if (!kestrune::mentions_silent_switch(line)) {
            kestrune::show_message_box(options.error(), MB_ICONERROR);
        }
        return kestrune::kExitBadArguments;
    }
    if (options->help) {
        kestrune::show_message_box(kestrune::usage_text(), MB_ICONINFORMATION);
        return 0;
    }
    if (!options->silent && kestrune::is_system_account(kestrune::platform::process_user_sid().value_or(""))) {
        std::fprintf(stderr, "%s\n", kestrune::kSystemAccountRefused);
        std::fflush(stderr);
        kestrune::show_message_box(kestrune::kSystemAccountRefused, MB_ICONERROR);
        return kestrune::kExitSystemAccount;
    }
    const int status = options->silent ? kestrune::run_silent(*options, program_payload_bytes())
                                       : kestrune::run(*options);
    // An uninstall run from the installer's own copy leaves a cleaner behind it.
    kestrune::platform::remove_after_exit();
    return status;
}

// The CPU time of one frame's work, headless: the particle step with 100 particles
// plus building the draw lists of a screen, for each of the seven screens. Prints
// per-screen medians on stderr and the median over all frames on stdout, in ms.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/installer_app.h"
#include "app/particles.h"
#include "imgui.h"
#include "no_operations.h"
#include "thread_clock.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/gui_state.h"

using kestrune::bench::median;
using kestrune::bench::thread_ms;

int main()
{
    using namespace kestrune;
    // A scripted clock: every run places the particles alike.
    const FileTimeSource clock = []() noexcept -> std::uint64_t {
        static std::uint64_t t = 133'000'000'000'000'000ULL;
        return t += 166'667;
    };
    ImGui::CreateContext();
    GuiState state;
    attach_gui_state(state);
    AccessRecorder access;
    const auto draw = [&access](InstallerApp& drawn) { return draw_frame(drawn, access); };
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920.0f, 1080.0f);
    io.DeltaTime = 1.0f / 60.0f;
    prepare_gui_resources(1.0f);
    io.Fonts->SetTexID(ImTextureID{});

    // Stand-in textures, so the pictures are drawn as in the product.
    const auto texture = [](std::uintptr_t id) {
        return Texture(reinterpret_cast<ImTextureID>(id), /*nothing to free*/ nullptr);
    };
    InstallerApp app = make_installer_app(texture(1), texture(2), texture(3), "C:\\Users\\Ana\\AppData\\Local\\Quorvel\\kestrune_studio", clock);
    const std::vector<Particle> hundred = app.particles;
    testing::NoOperations ops;
    const Screen screens[] = {Welcome{},   Configure{}, Installing{.pending = false}, Completed{}, ConfirmUninstall{},
                              Cleaned{},   Error{"No se pudo crear la carpeta.\nAcceso denegado. (os error 5)"}};
    const char* names[] = {"Welcome", "Configure", "Installing", "Completed", "ConfirmUninstall", "Cleaned", "Error"};
    constexpr int kWarmUp = 30;
    constexpr int kFrames = 400;
    std::vector<double> all;
    for (std::size_t s = 0; s < std::size(screens); ++s) {
        std::vector<double> times;
        for (int i = 0; i < kWarmUp + kFrames; ++i) {
            app.screen = screens[s];
            app.particles = hundred;
            app.merge_rings.clear();
            const double t0 = thread_ms();
            ImGui::NewFrame();
            app.update(ops, draw);
            ImGui::Render();
            const double t1 = thread_ms();
            if (i >= kWarmUp) {
                times.push_back(t1 - t0);
            }
        }
        std::fprintf(stderr, "%-17s median %.4f ms, %d vertices\n", names[s], median(times),
                     ImGui::GetDrawData()->TotalVtxCount);
        all.insert(all.end(), times.begin(), times.end());
    }
    std::printf("%.4f\n", median(all));
    ImGui::DestroyContext();
    return 0;
}

// OpenGL taking over from the CPU between two frames: nothing happens before its
// context is ready, the installer's window takes OpenGL's pixel format only after the
// test rectangle painted, the textures move only to a renderer that draws into the
// window, a driver that draws on the processor is left to the CPU renderer (unless
// asked), and every failure leaves the CPU painting, with the reason for the log.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/choose_renderer.h"

namespace kestrune {
namespace {

class NamedRenderer : public Renderer {
public:
    explicit NamedRenderer(std::string name) : name_(std::move(name)) {}
    std::string describe() const override { return name_; }
    void new_frame() override {}
    void paint(ImDrawData*) override {}
    void present() override {}
    void rescale(float, Theme) override {}
    Texture make_texture(Picture&&) override { return Texture{}; }

private:
    std::string name_;
};

// Each step either works or fails as the case says, and notes that it ran.
struct Script {
    enum class Context { pending, works, fails } context = Context::works;
    bool gl_works = true;
    bool move_works = true;
    GlDriver driver = {.vendor = "NVIDIA Corporation", .renderer = "NVIDIA GeForce GTX 1650/PCIe/SSE2",
                       .version = "4.6.0 NVIDIA 551.23"};
    bool take_software = false;
};

const GlDriver kLlvmpipe = {.vendor = "Mesa/X.org", .renderer = "llvmpipe (LLVM 15.0.6, 256 bits)",
                            .version = "4.5 (Compatibility Profile) Mesa 22.3.6"};

struct Trace {
    std::vector<std::string> steps;
    std::string outcome;
};

Trace run(const Script& script)
{
    Trace r;
    GlTakeoverSteps steps;
    steps.context = [&]() -> std::optional<std::expected<GlDriver, GlFailure>> {
        r.steps.push_back("context");
        switch (script.context) {
        case Script::Context::pending:
            return std::nullopt;
        case Script::Context::works:
            return script.driver;
        case Script::Context::fails:
            break;
        }
        return std::unexpected(GlFailure{"OpenGL 1.1 Mesa 22.3.6 is below 2.0"});
    };
    steps.make_gl_renderer = [&]() -> std::expected<std::unique_ptr<Renderer>, GlFailure> {
        r.steps.push_back("gl");
        if (script.gl_works) {
            return std::make_unique<NamedRenderer>("OpenGL");
        }
        return std::unexpected(GlFailure{"the test rectangle came out wrong"});
    };
    steps.move_to_window = [&]() -> std::expected<void, std::string> {
        r.steps.push_back("window");
        if (script.move_works) {
            return {};
        }
        return std::unexpected("the window cannot take OpenGL's pixel format");
    };
    steps.move_textures = [&](Renderer& gl) { r.steps.push_back("textures to " + gl.describe()); };
    steps.take_software = script.take_software;
    const auto taken = take_over_with_gl(steps);
    if (!taken) {
        r.outcome = "not yet";
    } else if (*taken) {
        r.outcome = (**taken)->describe();
    } else {
        r.outcome = "CPU (" + taken->error() + ")";
    }
    return r;
}

TEST(GlTakeover, EveryWayFromTheCpuToOpenGLAndBack)
{
    using C = Script::Context;
    struct Case {
        const char* what;
        Script script;
        std::vector<std::string> steps;
        std::string outcome;
    };
    const Case cases[] = {
        {"OpenGL draws: it takes the window and the textures", {}, {"context", "gl", "window", "textures to OpenGL"},
         "OpenGL"},
        {"the context is not ready: nothing else is tried", {.context = C::pending}, {"context"}, "not yet"},
        {"no context of 2.0: the window is never touched", {.context = C::fails}, {"context"},
         "CPU (OpenGL 1.1 Mesa 22.3.6 is below 2.0)"},
        {"the test rectangle fails: the window is never touched", {.gl_works = false}, {"context", "gl"},
         "CPU (the test rectangle came out wrong)"},
        {"the window refuses the format: the textures stay the CPU's", {.move_works = false},
         {"context", "gl", "window"}, "CPU (the window cannot take OpenGL's pixel format)"},
        {"a driver that draws on the processor: nothing more of OpenGL is made", {.driver = kLlvmpipe}, {"context"},
         "CPU (OpenGL 4.5 (Compatibility Profile) Mesa 22.3.6 draws on the processor "
         "(llvmpipe (LLVM 15.0.6, 256 bits), Mesa/X.org))"},
        {"the same driver when asked to take it: OpenGL draws", {.driver = kLlvmpipe, .take_software = true},
         {"context", "gl", "window", "textures to OpenGL"}, "OpenGL"},
    };
    for (const Case& c : cases) {
        const Trace r = run(c.script);
        EXPECT_EQ(r.steps, c.steps) << c.what;
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
    }
}

// What drivers of both kinds say of themselves in GL_RENDERER (and GL_VENDOR), as
// reported by the drivers and by the programs that print them (glxinfo, the GPU
// capability databases).
TEST(GlTakeover, SoftwareRasterizersAreToldFromGraphicsCards)
{
    struct Case {
        const char* vendor;
        const char* renderer;
        std::optional<std::string_view> software;
    };
    const Case cases[] = {
        {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe"},
        {"Mesa", "llvmpipe (LLVM 17.0.6, 128 bits)", "llvmpipe"},
        {"VMware, Inc.", "Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", "llvmpipe"},
        {"VMware, Inc.", "softpipe", "softpipe"},
        {"Mesa Project", "Software Rasterizer", "Software Rasterizer"},
        {"Mesa", "zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))", "llvmpipe"},
        {"Google Inc.", "Google SwiftShader", "SwiftShader"},
        {"Google Inc. (Google)", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)",
         "SwiftShader"},
        {"Microsoft Corporation", "D3D12 (Microsoft Basic Render Driver)", "Basic Render Driver"},
        {"Microsoft Corporation", "GDI Generic", "GDI Generic"},
        {"Apple Computer, Inc.", "Apple Software Renderer", "Apple Software Renderer"},
        // Graphics cards, also behind the same layers and in virtual machines that
        // pass the host's card through.
        {"NVIDIA Corporation", "NVIDIA GeForce GTX 1650/PCIe/SSE2", std::nullopt},
        {"Intel", "Intel(R) UHD Graphics 620", std::nullopt},
        {"ATI Technologies Inc.", "AMD Radeon RX 6600", std::nullopt},
        {"Microsoft Corporation", "D3D12 (Intel(R) Iris(R) Xe Graphics)", std::nullopt},
        {"Mesa", "virgl (NVIDIA GeForce RTX 3060)", std::nullopt},
        {"VMware, Inc.", "SVGA3D; build: RELEASE;  LLVM;", std::nullopt},
        {"?", "?", std::nullopt},
    };
    for (const Case& c : cases) {
        const GlDriver driver{.vendor = c.vendor, .renderer = c.renderer, .version = "4.5"};
        EXPECT_EQ(software_rasterizer(driver), c.software) << c.renderer;
    }
}

} // namespace
} // namespace kestrune

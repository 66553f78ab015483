// OpenGL taking over from the CPU between two frames: nothing happens before its
// context is ready, the installer's window takes OpenGL's pixel format only after the
// test rectangle painted, the textures move only to a renderer that draws into the
// window, and every failure leaves the CPU painting, with the reason for the log.
#include <gtest/gtest.h>

#include <string>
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
};

struct Trace {
    std::vector<std::string> steps;
    std::string outcome;
};

Trace run(const Script& script)
{
    Trace r;
    GlTakeoverSteps steps;
    steps.context = [&]() -> std::optional<std::expected<void, GlFailure>> {
        r.steps.push_back("context");
        switch (script.context) {
        case Script::Context::pending:
            return std::nullopt;
        case Script::Context::works:
            return std::expected<void, GlFailure>();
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
    };
    for (const Case& c : cases) {
        const Trace r = run(c.script);
        EXPECT_EQ(r.steps, c.steps) << c.what;
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
    }
}

} // namespace
} // namespace kestrune

// The choice of renderer: every way from OpenGL back to the CPU, in the order the
// steps must run (the GUI after the context, a new window only after OpenGL touched
// the old one), and what the log is told.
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
    bool cpu_only = false;
    enum class Context { works, fails, fails_touching } context = Context::works;
    bool gui_works = true;
    bool gl_works = true;
    bool replace_works = true;
    bool cpu_works = true;
};

struct Trace {
    std::vector<std::string> steps;
    std::string outcome;
};

Trace run(const Script& script)
{
    Trace r;
    RendererSteps steps;
    steps.cpu_only = script.cpu_only;
    steps.make_gl_context = [&]() -> std::expected<void, GlFailure> {
        r.steps.push_back("context");
        if (script.context == Script::Context::works) {
            return {};
        }
        return std::unexpected(GlFailure{"OpenGL 1.1 only", script.context == Script::Context::fails_touching});
    };
    steps.prepare_gui = [&]() -> std::expected<void, std::string> {
        r.steps.push_back("gui");
        if (script.gui_works) {
            return {};
        }
        return std::unexpected("no fonts");
    };
    steps.make_gl_renderer = [&]() -> std::expected<std::unique_ptr<Renderer>, GlFailure> {
        r.steps.push_back("gl");
        if (script.gl_works) {
            return std::make_unique<NamedRenderer>("OpenGL");
        }
        return std::unexpected(GlFailure{"the test rectangle came out wrong", false});
    };
    steps.replace_window = [&]() -> std::expected<void, std::string> {
        r.steps.push_back("new window");
        if (script.replace_works) {
            return {};
        }
        return std::unexpected("no new window");
    };
    steps.make_cpu_renderer = [&]() -> std::expected<std::unique_ptr<Renderer>, std::string> {
        r.steps.push_back("cpu");
        if (script.cpu_works) {
            return std::make_unique<NamedRenderer>("CPU");
        }
        return std::unexpected("no DIB section");
    };
    const auto chosen = choose_renderer(steps);
    r.outcome = chosen ? chosen->renderer->describe() + " (" + chosen->without_gl + ")" : "error: " + chosen.error();
    return r;
}

TEST(ChooseRenderer, EveryWayToARenderer)
{
    using C = Script::Context;
    struct Case {
        const char* what;
        Script script;
        std::vector<std::string> steps;
        std::string outcome;
    };
    const Case cases[] = {
        {"OpenGL draws", {}, {"context", "gui", "gl"}, "OpenGL ()"},
        {"/CPU never touches OpenGL", {.cpu_only = true}, {"gui", "cpu"}, "CPU (/CPU)"},
        {"no context, window untouched: the same window", {.context = C::fails}, {"context", "gui", "cpu"},
         "CPU (OpenGL 1.1 only)"},
        {"no context after a pixel format: a new window", {.context = C::fails_touching},
         {"context", "gui", "new window", "cpu"}, "CPU (OpenGL 1.1 only)"},
        {"the test rectangle fails: a new window", {.gl_works = false}, {"context", "gui", "gl", "new window", "cpu"},
         "CPU (the test rectangle came out wrong)"},
        {"no GUI: nothing else is tried", {.gui_works = false}, {"context", "gui"}, "error: no fonts"},
        {"no new window", {.gl_works = false, .replace_works = false}, {"context", "gui", "gl", "new window"},
         "error: no new window"},
        {"neither renderer: both reasons", {.context = C::fails, .cpu_works = false}, {"context", "gui", "cpu"},
         "error: OpenGL 1.1 only; no DIB section"},
        {"/CPU and no CPU renderer", {.cpu_only = true, .cpu_works = false}, {"gui", "cpu"},
         "error: /CPU; no DIB section"},
    };
    for (const Case& c : cases) {
        const Trace r = run(c.script);
        EXPECT_EQ(r.steps, c.steps) << c.what;
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
    }
}

} // namespace
} // namespace kestrune

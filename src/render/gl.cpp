#include "render/gl.h"

#include "platform/os_error.h"

namespace kestrune {

namespace {

// Fills `slot`; the name of the first function missing stays in `missing`.
template <typename F>
bool resolve(HMODULE library, const char* name, F& slot, const char*& missing)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    if (slot == nullptr) {
        missing = name;
        return false;
    }
    return true;
}

std::expected<GlFunctions, std::string> load()
{
    // Stays loaded for the life of the process, as an import would.
    HMODULE library = LoadLibraryExW(L"opengl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        return std::unexpected("opengl32.dll: " + platform::describe(platform::last_os_error("LoadLibraryExW")));
    }
    GlFunctions f;
    const char* missing = nullptr;
    const bool ok = resolve(library, "wglCreateContext", f.CreateContext, missing) &&
                    resolve(library, "wglDeleteContext", f.DeleteContext, missing) &&
                    resolve(library, "wglMakeCurrent", f.MakeCurrent, missing) &&
                    resolve(library, "wglGetProcAddress", f.GetProcAddress, missing) &&
                    resolve(library, "glViewport", f.Viewport, missing) &&
                    resolve(library, "glClearColor", f.ClearColor, missing) &&
                    resolve(library, "glClear", f.Clear, missing) &&
                    resolve(library, "glGenTextures", f.GenTextures, missing) &&
                    resolve(library, "glDeleteTextures", f.DeleteTextures, missing) &&
                    resolve(library, "glBindTexture", f.BindTexture, missing) &&
                    resolve(library, "glTexParameteri", f.TexParameteri, missing) &&
                    resolve(library, "glPixelStorei", f.PixelStorei, missing) &&
                    resolve(library, "glTexImage2D", f.TexImage2D, missing) &&
                    resolve(library, "glTexSubImage2D", f.TexSubImage2D, missing) &&
                    resolve(library, "glGetString", f.GetString, missing) &&
                    resolve(library, "glGetError", f.GetError, missing) &&
                    resolve(library, "glReadPixels", f.ReadPixels, missing);
    if (!ok) {
        return std::unexpected(std::string("opengl32.dll has no ") + missing);
    }
    return f;
}

// Loaded once, on first use, and never changed: the entry points of the one
// opengl32.dll a process loads, as the OpenGL backend keeps its own.
const std::expected<GlFunctions, std::string>& loaded()
{
    static const std::expected<GlFunctions, std::string> functions = load();
    return functions;
}

} // namespace

std::expected<void, std::string> load_gl()
{
    if (!loaded()) {
        return std::unexpected(loaded().error());
    }
    return {};
}

const GlFunctions& gl() noexcept
{
    return *loaded();
}

} // namespace kestrune

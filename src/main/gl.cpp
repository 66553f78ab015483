/*
 * Looks up the OpenGL and WGL entry points in the system folder's opengl32.dll at run time and
 * keeps them in one process-wide table. load_gl fills a local table name by name and publishes it
 * only when the whole set was found; gl() then hands it to the drawing code. A successful load_gl
 * must therefore come before a call through gl().
 */
#include "main/gl.h"

#include "platform/os_error.h"

namespace kestrune {

namespace {

GlFunctions g_gl;

template <typename F>
bool resolve(HMODULE library, const char* name, F& slot, std::string& error)
{
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    if (slot == nullptr) {
        error = std::string("opengl32.dll has no ") + name;
        return false;
    }
    return true;
}

} // namespace

bool load_gl(std::string& error)
{
    // Stays loaded for the life of the process, as an import would.
    HMODULE library = LoadLibraryExW(L"opengl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        error = "opengl32.dll: " + platform::describe(platform::last_os_error());
        return false;
    }
    GlFunctions f;
    // The chain stops at the first missing name, so the error names that one: without glClear it
    // reads "opengl32.dll has no glClear".
    const bool ok = resolve(library, "wglCreateContext", f.CreateContext, error) &&
                    resolve(library, "wglDeleteContext", f.DeleteContext, error) &&
                    resolve(library, "wglMakeCurrent", f.MakeCurrent, error) &&
                    resolve(library, "wglGetProcAddress", f.GetProcAddress, error) &&
                    resolve(library, "glViewport", f.Viewport, error) &&
                    resolve(library, "glClearColor", f.ClearColor, error) &&
                    resolve(library, "glClear", f.Clear, error) &&
                    resolve(library, "glGenTextures", f.GenTextures, error) &&
                    resolve(library, "glDeleteTextures", f.DeleteTextures, error) &&
                    resolve(library, "glBindTexture", f.BindTexture, error) &&
                    resolve(library, "glTexParameteri", f.TexParameteri, error) &&
                    resolve(library, "glPixelStorei", f.PixelStorei, error) &&
                    resolve(library, "glTexImage2D", f.TexImage2D, error) &&
                    resolve(library, "glTexSubImage2D", f.TexSubImage2D, error);
    // A partial table is dropped, leaving g_gl as it was.
    if (ok) {
        g_gl = f;
    }
    return ok;
}

const GlFunctions& gl() noexcept
{
    return g_gl;
}

} // namespace kestrune

#pragma once
// The OpenGL 1.1 entry points the window code calls, taken from the system's
// opengl32.dll at run time rather than imported: opengl32 is not a KnownDLL, and an
// import would be resolved from the installer's own folder first.
#include <windows.h>
#include <GL/gl.h>

#include <expected>
#include <string>

namespace kestrune {

struct GlFunctions {
    decltype(&::wglCreateContext) CreateContext = nullptr;
    decltype(&::wglDeleteContext) DeleteContext = nullptr;
    decltype(&::wglMakeCurrent) MakeCurrent = nullptr;
    decltype(&::wglGetProcAddress) GetProcAddress = nullptr;
    decltype(&::glViewport) Viewport = nullptr;
    decltype(&::glClearColor) ClearColor = nullptr;
    decltype(&::glClear) Clear = nullptr;
    decltype(&::glGenTextures) GenTextures = nullptr;
    decltype(&::glDeleteTextures) DeleteTextures = nullptr;
    decltype(&::glBindTexture) BindTexture = nullptr;
    decltype(&::glTexParameteri) TexParameteri = nullptr;
    decltype(&::glPixelStorei) PixelStorei = nullptr;
    decltype(&::glTexImage2D) TexImage2D = nullptr;
    decltype(&::glTexSubImage2D) TexSubImage2D = nullptr;
    decltype(&::glGetString) GetString = nullptr;
    decltype(&::glGetError) GetError = nullptr;
    decltype(&::glReadPixels) ReadPixels = nullptr;
};

// Loads opengl32.dll from the system folder and every function above; the system's
// error for the library, or the name of a missing function, if it cannot.
[[nodiscard]] std::expected<void, std::string> load_gl();

// The loaded functions; only valid after load_gl succeeded.
[[nodiscard]] const GlFunctions& gl() noexcept;

} // namespace kestrune

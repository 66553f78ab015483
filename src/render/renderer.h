#pragma once
// What paints the installer's frames: the CPU first, then OpenGL where the machine's
// driver can draw the screens, taking over between two frames. The ImGui context
// exists before a renderer is made and after it is gone.
#include <string>

#include "app/texture.h"
#include "codec/picture.h"
#include "imgui.h"
#include "render/soft_raster.h"
#include "ui/fonts.h"

namespace kestrune {

class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer() = default;

    // For the log and the tests: "OpenGL 4.5, GLSL 130" or "CPU".
    [[nodiscard]] virtual std::string describe() const = 0;

    virtual void new_frame() = 0;
    // Paints the frame's lists over the clear colour, not yet shown.
    virtual void paint(ImDrawData* draw_data) = 0;
    // paint() may run on another thread than the one that made the renderer, while
    // this one goes on with the window (an OpenGL context belongs to one thread).
    [[nodiscard]] virtual bool paints_on_any_thread() const noexcept { return false; }
    // Shows what was painted, at the display's pace.
    virtual void present() = 0;
    void render(ImDrawData* draw_data)
    {
        paint(draw_data);
        present();
    }
    // What the window showed is lost (it was uncovered, restored or resized): the next
    // frame is shown whole.
    virtual void expose() {}
    // Fonts and style for a new display scale, the atlas texture made again.
    virtual void rescale(float scale, Theme theme) = 0;
    // A texture of this renderer holding a decoded (premultiplied) picture, which it
    // may take the buffer of.
    [[nodiscard]] virtual Texture make_texture(Picture&& picture) = 0;
    // The texels a texture of this renderer holds, for another renderer taking over;
    // none where the pixels are out of reach (the driver's copy).
    [[nodiscard]] virtual const SoftTexture* texels_of(const Texture& texture) const
    {
        (void)texture;
        return nullptr;
    }
    // A texture of the same pixels as `texels` (another renderer's).
    [[nodiscard]] virtual Texture make_texture_of(const SoftTexture& texels) { return make_texture(picture_from(texels)); }
};

// The clear colour under everything, premultiplied RGBA.
inline constexpr unsigned char kClearColour[4] = {12, 12, 12, 180};

} // namespace kestrune

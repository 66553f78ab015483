#pragma once
// ImGui's draw lists painted on the CPU, for machines whose OpenGL cannot draw the
// screens. Same rules as the OpenGL path: textured, coloured triangles, clipped to
// their command's rectangle, pixel centres sampled, linear filtering with clamped
// edges, premultiplied blending (source + destination x (1 - source alpha)).
//
// Pixels are 32-bit 0xAARRGGBB words (B, G, R, A in memory: a 32-bit DIB section's
// order), premultiplied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "codec/picture.h"
#include "imgui.h"
#include "ui/disc_shapes.h"

namespace kestrune {

namespace soft_painting {
struct PixelBox;
struct Tap;
} // namespace soft_painting

// Texels in one block from malloc, the decoders' allocator, so that a decoded
// picture's own buffer can become a texture's without a second copy of it.
class Texels {
public:
    Texels() = default;
    explicit Texels(std::size_t count);
    Texels(std::initializer_list<std::uint32_t> texels);
    // Takes a block from malloc (freed with free) as the texels.
    [[nodiscard]] static Texels adopt(void* block) noexcept;
    [[nodiscard]] std::uint32_t* data() noexcept { return block_.get(); }
    [[nodiscard]] const std::uint32_t* data() const noexcept { return block_.get(); }

private:
    struct Free {
        void operator()(std::uint32_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<std::uint32_t, Free> block_;
};

// A number no other texture of this process had: what a frame painted with is told
// from a new texture made where a freed one was (the same address, the same ImTextureID).
[[nodiscard]] std::uint64_t new_texture_serial() noexcept;

// A picture the rasteriser samples; its address is the ImTextureID.
struct SoftTexture {
    int width = 0;
    int height = 0;
    Texels pixels;
    // Some texel is fully clear (the font atlas around its glyphs): painting skips
    // the pixels whose four texels all are, which it would leave as they are anyway.
    bool clear_texels = false;
    // Its texels are set when it is made and never changed after: a texture of other
    // texels is a new texture, with a new serial, wherever it lives.
    std::uint64_t serial = new_texture_serial();
};

// Premultiplied RGBA bytes (the decoders' and the font atlas's order) as texels.
void store_rgba_rows(SoftTexture& texture, int first_row, int row_count, const unsigned char* rgba) noexcept;

// A decoded (premultiplied) picture as texels.
[[nodiscard]] SoftTexture soft_texture_from(const Picture& picture);
// The same in the picture's own buffer, rewritten in place: no second copy of a
// large picture, and no fresh pages to fault in before the first frame.
[[nodiscard]] SoftTexture soft_texture_from(Picture&& picture) noexcept;

// The texels as a picture again (premultiplied RGBA bytes), for another renderer
// to make its texture of.
[[nodiscard]] Picture picture_from(const SoftTexture& texture);

// The font atlas's pixels (built, premultiplied) as a texture; the caller makes it
// the atlas's texture with SetTexID.
[[nodiscard]] SoftTexture soft_font_atlas(ImFontAtlas& fonts);

// Where the frame is painted: `width` x `height` pixels, rows `stride` pixels apart,
// top row first.
struct SoftCanvas {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    [[nodiscard]] std::uint32_t& at(int x, int y) const noexcept
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
    }
};

// Red, green, blue, alpha (0..255, premultiplied) as one canvas pixel.
[[nodiscard]] constexpr std::uint32_t soft_pixel(unsigned r, unsigned g, unsigned b, unsigned a) noexcept
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void soft_clear(const SoftCanvas& canvas, std::uint32_t pixel) noexcept;

// Canvas pixels from (x0, y0) up to, not including, (x1, y1).
struct SoftRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const SoftRect&) const = default;
};

// The draw-list callback that stands for the background's disc shapes (DiscShapes in
// ui/disc_shapes.h): this painter paints them as circles. Calling it does nothing.
void soft_disc_shapes(const ImDrawList* list, const ImDrawCmd* command);

// Paints every command of `draw_data` whose texture is a SoftTexture (or none), and
// the disc shapes of soft_disc_shapes commands; other callbacks are skipped, since
// the blending is always premultiplied.
void soft_render(const ImDrawData& draw_data, const SoftCanvas& canvas);

// What stays of one frame for the next: the canvas as it stood after the leading
// commands of the frame's first draw list, kept for as long as those commands come
// again unchanged (the full-window picture stays while the discs over it move), and
// the groups of primitives the last frame was painted with over it. A frame then
// repaints only the pixels of the groups that changed (where the discs moved), each
// from the kept canvas, and its pixels are exactly those of clearing and painting
// the whole frame: every pixel is computed from its own position, whatever the box
// it is painted in.
class SoftFrameCache {
public:
    // Clears `canvas` to `clear` and paints `draw_data`, as soft_clear and soft_render
    // would. A canvas of the same address and size as the last one is taken to hold
    // the last frame, as this painted it: call forget() when anything else wrote
    // into it.
    void render(const ImDrawData& draw_data, const SoftCanvas& canvas, std::uint32_t clear);
    // A texture's pixels may have changed at the same address (a new atlas, a new
    // picture), or the canvas was written by another: nothing kept is used again.
    void forget() noexcept;
    // Where the last render() changed the canvas from the frame this cache painted
    // into it before: every pixel outside these rectangles is as it was, so only they
    // need showing again (none when nothing moved). Null when all of it may have
    // changed (a first frame, a new size, a canvas written by another, a new picture).
    [[nodiscard]] const std::vector<SoftRect>* changed_areas() const noexcept { return partial_ ? &areas_ : nullptr; }

private:
    // A run of one command's primitives close together on the canvas.
    struct Group {
        const ImDrawVert* vertices = nullptr; // the command's, in canvas pixels
        const ImDrawIdx* indices = nullptr;   // the command's
        const SoftTexture* texture = nullptr;
        const DiscShape* discs = nullptr;     // a group of disc shapes: the command's, in canvas pixels
        int clip[4] = {};                     // the command's box: x0, y0, x1, y1 (exclusive)
        unsigned first = 0;                   // its primitives' indices (or shapes): [first, end)
        unsigned end = 0;
        int box[4] = {};                      // the pixels its primitives may touch
        std::uint64_t hash = 0;
    };

    // The commands after the kept ones as groups, each with its hash and the pixels
    // it may touch.
    void group_commands(const ImDrawData& draw_data, const SoftCanvas& canvas, int first_list, int first_command);
    // A command's disc shapes as groups (placed in canvas pixels unless they are).
    void group_discs(const std::vector<DiscShape>& discs, soft_painting::PixelBox clip, ImVec2 origin, ImVec2 scale,
                     bool placed_already);
    // Every group over what is on the canvas, within `within`.
    void paint_groups(const SoftCanvas& canvas, soft_painting::PixelBox within, std::vector<soft_painting::Tap>& taps) const;
    // The pixels the groups not shared with the last frame touch, in this frame or the
    // last (in bands of rows): the kept canvas, then the groups over them.
    void repaint_changed(const SoftCanvas& canvas);

    // This frame's and the last frame's hashes: of the canvas after each count of
    // leading commands.
    std::vector<std::uint64_t> current_;
    std::vector<std::uint64_t> previous_;
    // The canvas after `covered_` leading commands, whose hash is `key_`.
    std::unique_ptr<std::uint32_t[]> pixels_;
    std::size_t kept_size_ = 0;
    [[nodiscard]] SoftCanvas kept_canvas() const noexcept { return SoftCanvas{pixels_.get(), width_, height_, width_}; }
    int width_ = 0;
    int height_ = 0;
    std::size_t covered_ = 0;
    std::uint64_t key_ = 0;
    // What the last frame changed, when it changed less than all of the canvas.
    bool partial_ = false;
    std::vector<SoftRect> areas_;
    // Reused from frame to frame.
    std::vector<ImDrawVert> vertices_;
    std::vector<DiscShape> discs_;
    std::vector<Group> groups_;
    // What a frame paints again: runs of columns [x0, x1) in bands of rows.
    struct Span {
        int band = 0;
        int x0 = 0;
        int x1 = 0;
    };
    std::vector<Span> spans_;
    std::vector<std::uint32_t> band_first_;
    // The last frame's groups, the kept canvas's hash it was painted over, and the
    // canvas that holds it.
    struct GroupKey {
        std::uint64_t hash = 0;
        int box[4] = {};
    };
    std::vector<GroupKey> last_groups_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> last_order_; // (key, index), sorted
    std::vector<unsigned char> matched_;      // reused: this frame's groups found in the last
    std::vector<unsigned char> last_matched_;
    std::uint64_t last_key_ = 0;
    const std::uint32_t* last_canvas_ = nullptr;
    int last_width_ = 0;
    int last_height_ = 0;
    int last_stride_ = 0;
};

} // namespace kestrune

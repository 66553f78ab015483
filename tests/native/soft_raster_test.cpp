// The CPU renderer against small reference images worked out by hand, the way
// OpenGL rasterises: pixel centres, the top-left rule, the scissor box truncated to
// whole pixels, linear filtering with clamped edges, premultiplied blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "imgui_internal.h"
#include "render/soft_raster.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kBackground = soft_pixel(10, 20, 30, 255);

// A canvas plus a draw list made without an ImGui context (the list needs only the
// shared data's defaults for the primitives used here).
class Scene {
public:
    Scene(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height))
    {
        list_._Data = &shared_;
        list_._ResetForNewFrame();
        list_.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)));
        list_.PushTextureID(ImTextureID{});
    }

    ImDrawList& list() { return list_; }

    void set_texture(const SoftTexture* texture)
    {
        list_.PopTextureID();
        list_.PushTextureID(const_cast<SoftTexture*>(texture));
    }

    // `texture` stretched over p0..p1, tinted.
    void image(const SoftTexture* texture, ImVec2 p0, ImVec2 p1, ImU32 tint)
    {
        set_texture(texture);
        list_.AddImage(const_cast<SoftTexture*>(texture), p0, p1, ImVec2(0, 0), ImVec2(1, 1), tint);
    }

    // A triangle with three vertices of its own, in the order given.
    void triangle(ImVec2 a, ImVec2 b, ImVec2 c, ImU32 colour, ImVec2 uv = ImVec2(0, 0))
    {
        list_.PrimReserve(3, 3);
        const auto base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
        list_.PrimWriteVtx(a, uv, colour);
        list_.PrimWriteVtx(b, uv, colour);
        list_.PrimWriteVtx(c, uv, colour);
        list_.PrimWriteIdx(base);
        list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
        list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    }

    SoftCanvas render()
    {
        ImDrawData data;
        data.Valid = true;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
        data.FramebufferScale = ImVec2(1, 1);
        data.AddDrawList(&list_);
        const SoftCanvas canvas{pixels_.data(), width_, height_, width_};
        soft_clear(canvas, kBackground);
        soft_render(data, canvas);
        return canvas;
    }

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    ImDrawListSharedData shared_;
    ImDrawList list_{&shared_};
};

// Premultiplied colour in ImGui's order.
constexpr ImU32 col(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return IM_COL32(r, g, b, a);
}

int channel(std::uint32_t p, int shift)
{
    return static_cast<int>((p >> shift) & 0xFFu);
}

::testing::AssertionResult near(std::uint32_t got, std::uint32_t want, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(channel(got, shift) - channel(want, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "got %08x, want %08x", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The covered pixels of a canvas as rows of '#' (changed) and '.' (background).
std::string coverage(const SoftCanvas& canvas)
{
    std::string out;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            out += canvas.at(x, y) == kBackground ? '.' : '#';
        }
        out += '\n';
    }
    return out;
}

TEST(SoftRaster, RectanglesCoverThePixelsWhoseCentresTheyHoldAndStayInTheScissorBox)
{
    struct Case {
        const char* name;
        ImVec2 min, max;
        ImVec4 clip;
        const char* covered;
    };
    const Case cases[] = {
        {"whole pixels", {1, 1}, {4, 3}, {0, 0, 6, 4}, "......\n.###..\n.###..\n......\n"},
        // Edges through pixel centres: the left and top ones take them, the others not.
        {"edges on centres", {0.5f, 0.5f}, {3.5f, 2.5f}, {0, 0, 6, 4}, "###...\n###...\n......\n......\n"},
        {"under half a pixel", {1.6f, 1.2f}, {2.4f, 1.4f}, {0, 0, 6, 4}, "......\n......\n......\n......\n"},
        // The scissor box is truncated to whole pixels, as glScissor receives it.
        {"clipped", {0, 0}, {6, 4}, {1.9f, 0.5f, 4.9f, 2.99f}, ".###..\n.###..\n......\n......\n"},
        {"outside the canvas", {-10, -10}, {20, 20}, {-5, -5, 50, 50}, "######\n######\n######\n######\n"},
    };
    for (const Case& c : cases) {
        Scene scene(6, 4);
        scene.list().PopClipRect();
        scene.list().PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
        scene.list().AddRectFilled(c.min, c.max, col(200, 100, 50, 255));
        EXPECT_EQ(coverage(scene.render()), c.covered) << c.name;
    }
}

TEST(SoftRaster, BlendsPremultipliedSourceOverDestination)
{
    struct Case {
        ImU32 colour;
        std::uint32_t want;
    };
    // Background (10, 20, 30); source + background x (1 - alpha).
    const Case cases[] = {
        {col(200, 100, 50, 255), soft_pixel(200, 100, 50, 255)},
        {col(100, 50, 25, 128), soft_pixel(100 + 5, 50 + 10, 25 + 15, 255)},
        {col(0, 0, 0, 180), soft_pixel(3, 6, 9, 255)},
        {col(0, 0, 0, 0), kBackground},
        // Not premultiplied (channel above alpha): saturates, never spills over.
        {col(255, 255, 255, 10), soft_pixel(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        Scene scene(2, 2);
        scene.list().AddRectFilled(ImVec2(0, 0), ImVec2(2, 2), c.colour);
        const SoftCanvas canvas = scene.render();
        EXPECT_TRUE(near(canvas.at(1, 1), c.want)) << std::hex << c.colour;
    }
}

TEST(SoftRaster, TrianglesSharingAnEdgeBlendEachPixelOnce)
{
    // A square cut along its diagonal, and a fan of four triangles meeting at the
    // centre, at half alpha: any pixel painted twice would come out darker.
    const ImU32 half = col(0, 0, 0, 128);
    // Background x (1 - 128/255).
    const std::uint32_t once = soft_pixel(5, 10, 15, 255);
    Scene diagonal(8, 8);
    diagonal.triangle({0, 0}, {8, 0}, {8, 8}, half);
    diagonal.triangle({0, 0}, {8, 8}, {0, 8}, half);
    Scene fan(8, 8);
    const ImVec2 centre(4, 4);
    fan.triangle(centre, {0, 0}, {8, 0}, half);
    fan.triangle(centre, {8, 0}, {8, 8}, half);
    fan.triangle(centre, {8, 8}, {0, 8}, half);
    fan.triangle(centre, {0, 8}, {0, 0}, half);
    for (Scene* scene : {&diagonal, &fan}) {
        const SoftCanvas canvas = scene->render();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_TRUE(near(canvas.at(x, y), once)) << x << "," << y;
            }
        }
    }
}

TEST(SoftRaster, InterpolatesVertexColoursAcrossATriangle)
{
    // Along a horizontal strip from black to white, each pixel centre takes the
    // colour of its position (the triangle's third vertex lies far below).
    Scene scene(8, 1);
    scene.list().PrimReserve(3, 3);
    scene.list().PrimWriteVtx(ImVec2(0, 0), ImVec2(0, 0), col(0, 0, 0, 255));
    scene.list().PrimWriteVtx(ImVec2(8, 0), ImVec2(0, 0), col(255, 255, 255, 255));
    scene.list().PrimWriteVtx(ImVec2(0, 1000), ImVec2(0, 0), col(0, 0, 0, 255));
    scene.list().PrimWriteIdx(0);
    scene.list().PrimWriteIdx(1);
    scene.list().PrimWriteIdx(2);
    const SoftCanvas canvas = scene.render();
    for (int x = 0; x < 8; ++x) {
        // x + 0.5 of 8, less the tiny fall towards the far vertex.
        const unsigned want = static_cast<unsigned>(255.0 * (x + 0.5) / 8.0 + 0.5);
        EXPECT_TRUE(near(canvas.at(x, 0), soft_pixel(want, want, want, 255), 2)) << x;
    }
}

TEST(SoftRaster, SamplesTexturesLinearlyAtPixelCentresWithClampedEdges)
{
    // Two texels, black and white, stretched over four pixels: the centres fall at
    // texel coordinates -0.25 (clamped), 0.25, 0.75 and 1.25 (clamped).
    SoftTexture texture{2, 1, {soft_pixel(0, 0, 0, 255), soft_pixel(255, 255, 255, 255)}};
    Scene stretched(4, 1);
    stretched.set_texture(&texture);
    stretched.list().AddImage(&texture, ImVec2(0, 0), ImVec2(4, 1), ImVec2(0, 0), ImVec2(1, 1),
                              col(255, 255, 255, 255));
    const SoftCanvas canvas = stretched.render();
    const unsigned want[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_TRUE(near(canvas.at(x, 0), soft_pixel(want[x], want[x], want[x], 255))) << x;
    }

    // One to one, the texels come through unchanged, times the vertex colour.
    SoftTexture glyph{3, 1, {soft_pixel(0, 0, 0, 0), soft_pixel(128, 128, 128, 128), soft_pixel(255, 255, 255, 255)}};
    Scene text(3, 1);
    text.set_texture(&glyph);
    text.list().AddImage(&glyph, ImVec2(0, 0), ImVec2(3, 1), ImVec2(0, 0), ImVec2(1, 1), col(200, 0, 0, 255));
    const SoftCanvas tinted = text.render();
    EXPECT_TRUE(near(tinted.at(0, 0), kBackground));
    EXPECT_TRUE(near(tinted.at(1, 0), soft_pixel(100 + 5, 10, 15, 255)));
    EXPECT_TRUE(near(tinted.at(2, 0), soft_pixel(200, 0, 0, 255)));
}

TEST(SoftRaster, RectangleShortcutPaintsWhatItsTwoTrianglesPaint)
{
    // The same textured, half-transparent rectangle, once as ImGui writes rectangles
    // (the row-by-row path) and once as two triangles with their own vertices (the
    // general path), over a background that is not one colour.
    SoftTexture stretched{3, 2, Texels(6)};
    for (unsigned i = 0; i < 6; ++i) {
        stretched.pixels.data()[i] = soft_pixel(40 * i, 200 - 30 * i, 20 * i, 255);
    }
    // A glyph drawn at its own size: its 11 x 3 texels inside a clear border (as in
    // the atlas), where a row is filtered four pixels at a time: two fours and a
    // tail. Clear, partly covered and opaque texels.
    SoftTexture own_size{13, 5, Texels(65)};
    for (unsigned y = 1; y < 4; ++y) {
        for (unsigned x = 1; x < 12; ++x) {
            const unsigned i = y * 13 + x;
            const unsigned a = (i * 53) % 5 == 0 ? 0 : (i * 97) % 256 | ((i % 4 == 0) ? 255 : 0);
            own_size.pixels.data()[i] = a == 0 ? 0 : soft_pixel(a * 7 / 10, a / 3, a, a);
        }
    }
    own_size.clear_texels = true;
    const ImVec2 glyph0(1.0f / 13, 1.0f / 5);
    const ImVec2 glyph1(12.0f / 13, 4.0f / 5);
    struct Case {
        const char* what;
        const SoftTexture* texture;
        ImVec2 p0, p1;
        ImU32 tint;
        ImVec2 uv0 = ImVec2(0, 0);
        ImVec2 uv1 = ImVec2(1, 1);
    };
    const Case cases[] = {
        {"stretched at a fractional place", &stretched, {1.3f, 0.7f}, {9.6f, 5.2f}, col(120, 120, 120, 160)},
        {"own size at a fractional place", &own_size, {1.3f, 0.7f}, {12.3f, 3.7f}, col(250, 180, 90, 255), glyph0,
         glyph1},
        {"own size, white", &own_size, {0.6f, 1.2f}, {11.6f, 4.2f}, col(255, 255, 255, 255), glyph0, glyph1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImVec2 p0 = c.p0;
        const ImVec2 p1 = c.p1;
        Scene rows(14, 6);
        Scene triangles(14, 6);
        for (Scene* scene : {&rows, &triangles}) {
            // Stripes under the rectangle, so that "over" is seen to keep what is there.
            scene->set_texture(nullptr);
            for (int x = 0; x < 14; x += 2) {
                scene->list().AddRectFilled(ImVec2(static_cast<float>(x), 0), ImVec2(static_cast<float>(x) + 1, 6),
                                            col(30 * (x % 7), 90, 200 - 10 * x, 255));
            }
        }
        rows.set_texture(c.texture);
        rows.list().AddImage(const_cast<SoftTexture*>(c.texture), p0, p1, c.uv0, c.uv1, c.tint);
        triangles.set_texture(c.texture);
        ImDrawList& l = triangles.list();
        l.PrimReserve(6, 6);
        const auto base = static_cast<ImDrawIdx>(l._VtxCurrentIdx);
        const ImVec2 corners[6] = {p0, {p1.x, p0.y}, p1, p0, p1, {p0.x, p1.y}};
        const ImVec2 uvs[6] = {c.uv0, {c.uv1.x, c.uv0.y}, c.uv1, c.uv0, c.uv1, {c.uv0.x, c.uv1.y}};
        for (int i = 0; i < 6; ++i) {
            l.PrimWriteVtx(corners[i], uvs[i], c.tint);
            l.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        }
        const SoftCanvas a = rows.render();
        const SoftCanvas b = triangles.render();
        int painted = 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 14; ++x) {
                ASSERT_TRUE(near(a.at(x, y), b.at(x, y), 2)) << x << "," << y;
                painted += a.at(x, y) != kBackground && (x % 2 == 1);
            }
        }
        EXPECT_GT(painted, 4) << "something was painted between the stripes";
    }
}

// A texture with clear texels (a glyph's box in the atlas) paints the same whether
// its rows skip the pixels whose four texels are clear or blend them like any other.
TEST(SoftRaster, SkippingClearTexelsPaintsWhatBlendingThemPaints)
{
    const unsigned char rgba[4 * 4 * 4] = {
        0, 0, 0, 0,   0, 0, 0, 0,       0, 0, 0, 0,       0, 0, 0, 0,
        0, 0, 0, 0,   90, 90, 90, 90,   200, 200, 200, 200, 0, 0, 0, 0,
        0, 0, 0, 0,   255, 255, 255, 255, 30, 30, 30, 30, 0, 0, 0, 0,
        0, 0, 0, 0,   0, 0, 0, 0,       0, 0, 0, 0,       0, 0, 0, 0};
    SoftTexture texture{4, 4, Texels(16)};
    store_rgba_rows(texture, 0, 4, rgba);
    ASSERT_TRUE(texture.clear_texels) << "a texture with clear texels says so";
    SoftTexture blended{4, 4, Texels(16)};
    store_rgba_rows(blended, 0, 4, rgba);
    blended.clear_texels = false;
    // Stretched over a fractional place, so that filtering mixes clear and coloured texels.
    const ImVec2 p0(0.6f, 1.3f), p1(10.2f, 7.9f);
    const ImU32 tint = col(250, 180, 90, 255);
    Scene skipping(12, 9);
    skipping.image(&texture, p0, p1, tint);
    Scene blending(12, 9);
    blending.image(&blended, p0, p1, tint);
    const SoftCanvas a = skipping.render();
    const SoftCanvas b = blending.render();
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
        }
    }
    EXPECT_NE(a.at(5, 4), kBackground) << "something was painted";
    SoftTexture opaque{1, 1, Texels(1)};
    const unsigned char white[4] = {255, 255, 255, 255};
    store_rgba_rows(opaque, 0, 1, white);
    EXPECT_FALSE(opaque.clear_texels);
}

TEST(SoftRaster, PictureBecomesTexelsInItsOwnBufferAsInACopyAndComesBack)
{
    // Odd sizes, so a conversion that stops short or runs over a row shows.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{67, 9}}) {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.reset(static_cast<unsigned char*>(std::malloc(picture.byte_size())));
        ASSERT_NE(picture.pixels, nullptr);
        for (std::size_t i = 0; i < picture.byte_size(); ++i) {
            picture.pixels.get()[i] = static_cast<unsigned char>(i * 37 + i / 4);
        }
        const std::vector<unsigned char> given(picture.pixels.get(), picture.pixels.get() + picture.byte_size());
        const SoftTexture copied = soft_texture_from(picture);
        const unsigned char* buffer = picture.pixels.get();
        const SoftTexture in_place = soft_texture_from(std::move(picture));
        EXPECT_EQ(static_cast<const void*>(in_place.pixels.data()), static_cast<const void*>(buffer));
        EXPECT_EQ(picture.pixels, nullptr);
        ASSERT_EQ(in_place.width, width);
        ASSERT_EQ(in_place.height, height);
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(in_place.pixels.data()[i], copied.pixels.data()[i]) << width << "x" << height << " texel " << i;
        }
        // And the texel is the picture's RGBA as the canvas stores it.
        EXPECT_EQ(copied.pixels.data()[0], soft_pixel(0, 37, 74, 111));
        // Back to the picture given, for a renderer that takes over the texture.
        const Picture back = picture_from(in_place);
        ASSERT_EQ(back.width, width);
        ASSERT_EQ(back.height, height);
        EXPECT_EQ(std::vector<unsigned char>(back.pixels.get(), back.pixels.get() + back.byte_size()), given)
            << width << "x" << height;
    }
}

// The background's discs as shapes, painted as circles where OpenGL takes ImGui's
// triangles: each pixel as far covered as its centre lies within ImGui's ramps (a
// filled circle fades over the pixel across its radius, an outline of width w along
// radius - 0.5 has a core of w - 1 and fades over a pixel on either side), as near
// ImGui's polygons as their 0.3-pixel tessellation allows, and the same painted in
// pieces as painted whole.
TEST(SoftRaster, DiscShapesCoverAsImGuisCirclesDo)
{
    constexpr int kSize = 260;
    const DiscShape shapes[] = {
        {40.3f, 50.6f, 0.6f, 0.0f, col(255, 255, 255, 255)},  // a highlight's smallest
        {40.5f, 50.5f, 3.0f, 0.0f, col(40, 80, 102, 102)},    // a body of the smallest radius
        {33.7f, 41.2f, 5.5f, 1.0f, col(90, 180, 230, 230)},   // a rim
        {61.25f, 70.8f, 8.25f, 0.0f, col(189, 189, 189, 130)},
        {130.0f, 129.5f, 30.4f, 1.5f, col(249, 249, 249, 242)}, // a merge ring
        {129.6f, 130.2f, 120.0f, 0.0f, col(20, 60, 100, 102)},  // the largest body
        {130.1f, 130.9f, 60.0f, 2.5f, col(0, 100, 200, 230)},
    };
    for (const DiscShape& shape : shapes) {
        SCOPED_TRACE("radius " + std::to_string(shape.radius) + ", stroke " + std::to_string(shape.stroke));
        // As ImGui's triangles (its default tessellation, lines without the atlas's texture).
        Scene triangles(kSize, kSize);
        ImDrawListSharedData tessellation;
        tessellation.SetCircleTessellationMaxError(0.30f);
        triangles.list()._Data = &tessellation;
        triangles.list().Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
        if (shape.stroke > 0.0f) {
            triangles.list().AddCircle(ImVec2(shape.x, shape.y), shape.radius, shape.colour, 0, shape.stroke);
        } else {
            triangles.list().AddCircleFilled(ImVec2(shape.x, shape.y), shape.radius, shape.colour);
        }
        // Fringes fade to clear, premultiplied (as the installer hands every frame over).
        for (ImDrawVert& vertex : triangles.list().VtxBuffer) {
            vertex.col = (vertex.col & IM_COL32_A_MASK) == 0 ? 0 : vertex.col;
        }
        const SoftCanvas drawn = triangles.render();
        // As one shape, painted whole, and in four pieces (the command's box each).
        DiscShapes one{&soft_disc_shapes, {shape}};
        Scene whole(kSize, kSize);
        whole.list().AddCallback(&soft_disc_shapes, &one);
        const SoftCanvas painted = whole.render();
        Scene pieces(kSize, kSize);
        for (const ImVec4 box : {ImVec4(0, 0, 131, 129), ImVec4(131, 0, kSize, 129), ImVec4(0, 129, 131, kSize),
                                 ImVec4(131, 129, kSize, kSize)}) {
            pieces.list().PushClipRect(ImVec2(box.x, box.y), ImVec2(box.z, box.w));
            pieces.list().AddCallback(&soft_disc_shapes, &one);
            pieces.list().PopClipRect();
        }
        const SoftCanvas pieced = pieces.render();
        int worst_drawn = 0;
        int worst_exact = 0;
        double ink_drawn = 0;
        double ink_painted = 0;
        std::size_t pieced_differ = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t got = painted.at(x, y);
                pieced_differ += pieced.at(x, y) != got ? 1 : 0;
                // The ramp worked out in double precision, blended as the painter blends.
                const double d = std::hypot(x + 0.5 - shape.x, y + 0.5 - shape.y);
                const double ramp = shape.stroke > 0.0f
                                        ? (std::max(shape.stroke, 1.0f) + 1.0) / 2.0 - std::fabs(d - (shape.radius - 0.5))
                                        : shape.radius + 0.5 - d;
                const double cover = std::clamp(ramp, 0.0, 1.0);
                const int a = static_cast<int>(shape.colour >> 24);
                std::uint32_t want = 0;
                const int shifts_imgui[4] = {16, 8, 0, 24}; // canvas 0xAARRGGBB from ImGui's 0xAABBGGRR
                for (int c = 0; c < 4; ++c) {
                    const int canvas_shift = c == 0 ? 0 : c == 1 ? 8 : c == 2 ? 16 : 24;
                    const double source = static_cast<double>((shape.colour >> shifts_imgui[c]) & 0xFFu) * cover;
                    const double under = channel(kBackground, canvas_shift) * (255.0 - a * cover) / 255.0;
                    want |= static_cast<std::uint32_t>(std::lround(std::min(255.0, source + under))) << canvas_shift;
                }
                for (int shift = 0; shift < 32; shift += 8) {
                    worst_exact = std::max(worst_exact, std::abs(channel(got, shift) - channel(want, shift)));
                    worst_drawn = std::max(worst_drawn, std::abs(channel(got, shift) - channel(drawn.at(x, y), shift)));
                }
                for (int shift = 0; shift < 24; shift += 8) {
                    ink_painted += std::abs(channel(got, shift) - channel(kBackground, shift));
                    ink_drawn += std::abs(channel(drawn.at(x, y), shift) - channel(kBackground, shift));
                }
            }
        }
        // The ramp itself, to rounding.
        EXPECT_LE(worst_exact, 1);
        // ImGui's polygons lie within 0.3 pixels of the circle, and their ramps run
        // along chords: a pixel may differ by about a third of its coverage, and the
        // ink of the whole by that much of a pixel along the circumference (a circle
        // half a pixel too wide or an outline off its line is more than either).
        EXPECT_LE(worst_drawn, 80);
        int full = 0; // the ink of one pixel wholly covered
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t colour = (shape.colour & 0xFF00FF00u) | ((shape.colour & 0xFFu) << 16) |
                                         ((shape.colour >> 16) & 0xFFu);
            full += channel(colour, shift) + channel(kBackground, shift) * (255 - static_cast<int>(shape.colour >> 24)) / 255 -
                    channel(kBackground, shift);
        }
        EXPECT_LE(std::fabs(ink_painted - ink_drawn), 2.0 * 3.14159 * (shape.radius + 1.0) * 0.35 * std::abs(full));
        EXPECT_GT(ink_painted, 0.0);
        EXPECT_EQ(pieced_differ, 0u);
    }
    // A body with its rim (one centre, as every disc comes) is painted in one pass:
    // the pixels of painting one after the other.
    for (const float radius : {5.25f, 60.0f}) {
        DiscShapes pair{&soft_disc_shapes,
                        {{130.2f, 129.7f, radius, 0.0f, col(40, 80, 102, 102)},
                         {130.2f, 129.7f, radius, 1.0f, col(90, 180, 230, 230)}}};
        DiscShapes body{&soft_disc_shapes, {pair.shapes[0]}};
        DiscShapes rim{&soft_disc_shapes, {pair.shapes[1]}};
        Scene together(kSize, kSize);
        together.list().AddCallback(&soft_disc_shapes, &pair);
        Scene apart(kSize, kSize);
        apart.list().AddCallback(&soft_disc_shapes, &body);
        apart.list().AddCallback(&soft_disc_shapes, &rim);
        const SoftCanvas one = together.render();
        const SoftCanvas two = apart.render();
        std::size_t differ = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                differ += one.at(x, y) != two.at(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0u) << "radius " << radius;
    }
}

} // namespace
} // namespace kestrune

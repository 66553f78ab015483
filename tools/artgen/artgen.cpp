// Generates the installer's artwork into assets/: the three background pictures and
// the 256 x 256 file icon. Run by scripts/make-artwork.sh; the results are committed
// so that a build never needs this program.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// stb_image_write compresses PNGs with its own small deflate; zlib's level 9 is smaller.
static unsigned char* zlib_compress(unsigned char* data, int data_len, int* out_len, int quality)
{
    // compressBound gives the worst-case size for this input, so compress2 cannot run out of room.
    // The call then overwrites bound with the size really used.
    uLongf bound = compressBound(static_cast<uLong>(data_len));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    // Any quality below 9 is raised to 9; one above 9 would pass through and make compress2 fail,
    // because zlib accepts no higher level. Freeing a null pointer is harmless, so both failures
    // share one exit.
    if (out == nullptr || compress2(out, &bound, data, static_cast<uLong>(data_len), std::max(quality, 9)) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *out_len = static_cast<int>(bound);
    // The caller owns the buffer. stb_image_write releases it with free by default, which is why
    // it comes from malloc and not from new.
    return out;
}
// Must be defined before the header is included with its implementation, or the library falls back
// to its own compressor.
#define STBIW_ZLIB_COMPRESS zlib_compress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Channels nominally run from 0 to 1, and alpha is not multiplied into the colour. Values may
// stray outside that range while drawing; Canvas::bytes clamps them.
struct Color {
    float r, g, b, a;
};

// Moves all four channels, alpha included, from x (t = 0) to y (t = 1). t is not clamped, so
// callers clamp it where it could leave that range.
Color mix(Color x, Color y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Gives 0 up to e0, 1 from e1 on and an S-shaped rise between them, 0.5 at the midpoint. The edges
// must differ, since their difference is the divisor. One minus this turns a signed distance into
// soft coverage throughout the drawing code.
float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Deterministic value noise, so every run makes the same pictures.
float hash(int x, int y, int seed)
{
    // The arithmetic is unsigned on purpose: it wraps on overflow, where signed overflow would be
    // undefined, and negative coordinates convert to well-defined values.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393U + static_cast<std::uint32_t>(y) * 668265263U +
                      static_cast<std::uint32_t>(seed) * 2246822519U;
    h = (h ^ (h >> 13)) * 1274126177U;
    h ^= h >> 16;
    // A float holds 24-bit integers exactly, so the result covers 0 to 1 with both ends possible.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

float value_noise(float x, float y, int seed)
{
    // floor, not a plain cast, keeps the fractions in 0 to 1 for negative coordinates too: -0.25
    // belongs to cell -1 with fraction 0.75.
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);
    // The eased weights have zero slope at the cell borders, so neighbouring cells join without
    // visible creases.
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float a = hash(xi, yi, seed), b = hash(xi + 1, yi, seed);
    const float c = hash(xi, yi + 1, seed), d = hash(xi + 1, yi + 1, seed);
    // Interpolates along x on the upper and lower cell edges, then along y between those two
    // results.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Sums octaves of noise, each with half the strength and twice the frequency of the one before.
// The result stays between 0 and 1 - 2^-octaves: at most 0.96875 for five octaves and 0.875 for
// three. Callers subtract 0.5 to get a value that swings roughly around zero.
float fbm(float x, float y, int seed, int octaves = 5)
{
    float sum = 0.0f, amp = 0.5f, freq = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, so the layers do not repeat one lattice at different
        // scales.
        sum += amp * value_noise(x * freq, y * freq, seed + i * 17);
        amp *= 0.5f;
        freq *= 2.0f;
    }
    return sum;
}

// A float image stored row by row. Drawing stays in floats, so many layers can be blended without
// rounding, and bytes() converts once at the end.
class Canvas {
public:
    // The vector zeroes its elements, so a new canvas is transparent black until it is painted.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    // Unchecked: x and y must lie inside the canvas. blend() does the check for shapes that may
    // hang over an edge.
    Color& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }

    // Lays `c` over the pixel with coverage t.
    void blend(int x, int y, Color c, float t)
    {
        // Pixels off the canvas are skipped silently, which lets the star stamps in make_image
        // cross the borders.
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || t <= 0.0f) {
            return;
        }
        Color& p = at(x, y);
        const float k = clamp01(t) * c.a;
        // The colour moves towards c by k, while alpha takes the larger value, so blending never
        // makes a pixel more transparent. Black with alpha 0.55 at full coverage turns opaque
        // white into 0.45 grey, still opaque.
        p = {p.r + (c.r - p.r) * k, p.g + (c.g - p.g) * k, p.b + (c.b - p.b) * k, std::max(p.a, k)};
    }

    // Interleaved 8-bit samples for the image writers. channels may be 1 to 4, as v holds four
    // values; 3 drops alpha.
    std::vector<unsigned char> bytes(int channels) const
    {
        std::vector<unsigned char> out(static_cast<std::size_t>(w_) * h_ * channels);
        for (std::size_t i = 0; i < px_.size(); ++i) {
            const float v[4] = {px_[i].r, px_[i].g, px_[i].b, px_[i].a};
            for (int c = 0; c < channels; ++c) {
                // Clamping before the scaling keeps the rounded value within 0 to 255, so the cast
                // cannot wrap.
                out[i * channels + c] = static_cast<unsigned char>(std::lround(clamp01(v[c]) * 255.0f));
            }
        }
        return out;
    }

private:
    int w_, h_;
    std::vector<Color> px_;
};

// Signed distance to an ellipse rotated by `angle`, approximated by scaling.
float ellipse_sd(float x, float y, float cx, float cy, float rx, float ry, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float dx = x - cx, dy = y - cy;
    // Turns the point into the ellipse's own axes and divides by the radii, so the outline becomes
    // the unit circle.
    const float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
    // Negative inside, zero on the outline. Scaling by the smaller radius is exact only for
    // circles: with radii 125 and 88, a point 125 beyond the end of the long axis measures 88.
    // Soft edges are therefore wider there.
    return (std::sqrt(u * u + v * v) - 1.0f) * std::min(rx, ry);
}

// Signed distance to an axis-aligned box, negative inside. x0 and y0 must be the smaller corner.
float box_sd(float x, float y, float x0, float y0, float x1, float y1)
{
    const float dx = std::max({x0 - x, 0.0f, x - x1});
    const float dy = std::max({y0 - y, 0.0f, y - y1});
    const float outside = std::sqrt(dx * dx + dy * dy);
    // Inside the box all four differences are negative, and the largest belongs to the nearest
    // side. Halfway across the icon's stem, x from 520 to 552, this gives -16.
    const float inside = std::min(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
    return outside > 0.0f ? outside : inside;
}

// "icon": a metallic eighth note on a dark blue-grey ground.
Canvas make_icon()
{
    Canvas cv(1024, 1024);
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // 724 is about half the diagonal of the 1024 square, so the gradient spreads over
            // nearly the whole picture. Its centre sits slightly above the middle.
            const float dx = (static_cast<float>(x) - 512.0f) / 724.0f, dy = (static_cast<float>(y) - 470.0f) / 724.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            Color c = mix({0.20f, 0.25f, 0.32f, 1}, {0.06f, 0.08f, 0.11f, 1}, smoothstep(0.0f, 1.0f, r));
            const float n = fbm(static_cast<float>(x) / 180.0f, static_cast<float>(y) / 180.0f, 3) - 0.5f;
            // The clamp discards the negative half of the noise, so the mottling only pulls the
            // ground towards the lighter tone, by at most about 0.16.
            c = mix(c, {0.30f, 0.36f, 0.45f, 1}, clamp01(n * 0.35f));
            cv.at(x, y) = c;
        }
    }
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // Distances are measured at pixel centres.
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float head = ellipse_sd(fx, fy, 430.0f, 730.0f, 125.0f, 88.0f, -0.42f);
            const float stem = box_sd(fx, fy, 520.0f, 230.0f, 552.0f, 705.0f);
            // The flag: a band between two offset circles, clipped to the right of the stem.
            const float outer = std::hypot(fx - 520.0f, fy - 470.0f) - 250.0f;
            const float inner = std::hypot(fx - 470.0f, fy - 520.0f) - 250.0f;
            // max intersects shapes and min unites them. This keeps what is inside the outer
            // circle and outside the inner one, a crescent.
            float flag = std::max(outer, -inner);
            // The flag starts at x = 540 while the stem reaches 552; the overlap leaves no seam
            // between them.
            flag = std::max(flag, 540.0f - fx);
            flag = std::max(flag, fy - 560.0f);
            const float sd = std::min({head, stem, flag});
            // A soft shadow first, then the metal.
            const float shadow = std::min({ellipse_sd(fx - 14, fy - 18, 430.0f, 730.0f, 125.0f, 88.0f, -0.42f),
                                           box_sd(fx - 14, fy - 18, 520.0f, 230.0f, 552.0f, 705.0f)});
            // Shifting the sample point by (-14, -18) moves the shadow right and down. It is
            // darkest under the shape and gone 22 units outside it. Only head and stem cast one.
            // It must be blended before the skip below, since it mostly shows where the note
            // itself has no coverage.
            cv.blend(x, y, {0, 0, 0, 0.55f}, 1.0f - smoothstep(-6.0f, 22.0f, shadow));
            const float cover = 1.0f - smoothstep(-1.0f, 1.0f, sd);
            // Skips the costly streak noise for pixels the note does not touch.
            if (cover <= 0.0f) {
                continue;
            }
            // Brushed metal: bright bands along a diagonal, darker towards the edge.
            const float t = (fx * 0.6f + fy * 0.8f) / 1024.0f;
            const float band = 0.5f + 0.5f * std::sin(t * 18.0f) * std::cos(t * 7.0f);
            // Reaches 0 only 26 units inside the outline. The stem is at most 16 deep, so even its
            // middle keeps about a third of the edge darkening.
            const float edge = smoothstep(-26.0f, 0.0f, sd);
            Color metal = mix({0.55f, 0.58f, 0.63f, 1}, {0.95f, 0.96f, 0.98f, 1}, band);
            metal = mix(metal, {0.25f, 0.27f, 0.30f, 1}, edge * 0.7f);
            // Dividing x by 3 and y by 90 stretches the noise into thin vertical streaks.
            const float streak = fbm(fx / 3.0f, fy / 90.0f, 11, 3) - 0.5f;
            metal = mix(metal, {1, 1, 1, 1}, clamp01(streak * 0.4f));
            cv.blend(x, y, metal, cover);
        }
    }
    return cv;
}

// "demoni": a watercolour of a winged demon on paper, with a transparent margin.
Canvas make_demoni()
{
    const int w = 930, h = 692;
    Canvas cv(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float paper = fbm(fx / 40.0f, fy / 40.0f, 5, 3);
            Color c = mix({0.93f, 0.89f, 0.80f, 1}, {0.98f, 0.95f, 0.88f, 1}, paper);
            // Washes of colour.
            const float wash1 = smoothstep(0.45f, 0.75f, fbm(fx / 260.0f, fy / 260.0f, 21));
            const float wash2 = smoothstep(0.50f, 0.80f, fbm(fx / 200.0f + 9.0f, fy / 200.0f, 37));
            c = mix(c, {0.55f, 0.20f, 0.25f, 1}, wash1 * 0.45f);
            c = mix(c, {0.25f, 0.30f, 0.55f, 1}, wash2 * 0.40f);
            // A ragged transparent border, as of a sheet torn off a pad.
            const float border = std::min({fx, fy, static_cast<float>(w) - fx, static_cast<float>(h) - fy});
            // The margin width varies between 18 and 30.25 pixels. With the 4-pixel ramp on either
            // side, the outer 14 pixels are always fully transparent and anything beyond 34.25 is
            // opaque paper.
            const float rag = 18.0f + 14.0f * fbm(fx / 25.0f, fy / 25.0f, 8, 3);
            c.a = smoothstep(rag - 4.0f, rag + 4.0f, border);
            cv.at(x, y) = c;
        }
    }
    const float cx = 465.0f, cy = 360.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float body = ellipse_sd(fx, fy, cx, cy + 60.0f, 60.0f, 130.0f, 0.0f);
            const float head = ellipse_sd(fx, fy, cx, cy - 95.0f, 42.0f, 48.0f, 0.0f);
            const float horn_l = ellipse_sd(fx, fy, cx - 38.0f, cy - 150.0f, 10.0f, 40.0f, -0.5f);
            const float horn_r = ellipse_sd(fx, fy, cx + 38.0f, cy - 150.0f, 10.0f, 40.0f, 0.5f);
            // Larger than any distance on the canvas, so the first rib always replaces it.
            float wings = 1e9f;
            // side takes the values -1 and 1; it flips both the horizontal offset and the tilt, so
            // the wings mirror each other around cx.
            for (int side = -1; side <= 1; side += 2) {
                for (int rib = 0; rib < 4; ++rib) {
                    const float a = 0.35f + 0.28f * static_cast<float>(rib);
                    const float len = 270.0f - 30.0f * static_cast<float>(rib);
                    const float ex = cx + static_cast<float>(side) * std::cos(a) * len * 0.55f;
                    const float ey = cy - 20.0f - std::sin(a) * len * 0.45f + 40.0f * static_cast<float>(rib);
                    // Each rib is a long thin ellipse, and their union forms the wing. Rib 0 on
                    // the right has length 270 and is centred near (604, 298).
                    wings = std::min(wings, ellipse_sd(fx, fy, ex, ey, len * 0.55f, 34.0f,
                                                       static_cast<float>(side) * (-a + 0.2f)));
                }
            }
            const float figure = std::min({body, head, horn_l, horn_r});
            const float grain = fbm(fx / 12.0f, fy / 12.0f, 44, 3);
            // The grain shifts the distance by -5 to +3.75 pixels, which frays the outline like
            // paint on rough paper.
            const float wing_cover = 1.0f - smoothstep(-3.0f, 3.0f, wings + (grain - 0.5f) * 10.0f);
            // The absolute distance is small on both sides of the outline, so this gives a darker
            // rim up to 7 units wide each way, like pigment gathered at the edge of a wash.
            const float wing_edge = 1.0f - smoothstep(0.0f, 7.0f, std::fabs(wings));
            cv.blend(x, y, {0.35f, 0.08f, 0.12f, 1}, wing_cover * 0.55f);
            cv.blend(x, y, {0.20f, 0.03f, 0.06f, 1}, wing_edge * 0.5f);
            const float fig_cover = 1.0f - smoothstep(-3.0f, 3.0f, figure + (grain - 0.5f) * 8.0f);
            // The order of the blends is the stacking order: wings, rim, figure, then eyes. At
            // 0.85 the figure still lets a little of what lies beneath show through.
            cv.blend(x, y, {0.12f, 0.04f, 0.07f, 1}, fig_cover * 0.85f);
            // Two glowing eyes.
            const float eyes = std::min(std::hypot(fx - (cx - 15.0f), fy - (cy - 98.0f)),
                                        std::hypot(fx - (cx + 15.0f), fy - (cy - 98.0f)));
            cv.blend(x, y, {1.0f, 0.75f, 0.2f, 1}, 1.0f - smoothstep(4.0f, 7.0f, eyes));
        }
    }
    return cv;
}

// "image": a wide night landscape: sky, stars, layered mountains and a lake.
Canvas make_image()
{
    const int w = 2816, h = 1536;
    Canvas cv(w, h);
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(h);
        // The sky depends on the row alone, so it is computed once per row. The two ramps overlap
        // between 0.45 and 0.55 of the height, which avoids a visible band.
        Color sky = mix({0.05f, 0.04f, 0.16f, 1}, {0.36f, 0.16f, 0.36f, 1}, smoothstep(0.0f, 0.55f, t));
        sky = mix(sky, {0.95f, 0.55f, 0.30f, 1}, smoothstep(0.45f, 0.68f, t));
        for (int x = 0; x < w; ++x) {
            cv.at(x, y) = sky;
        }
    }
    for (int i = 0; i < 900; ++i) {
        // The second argument of hash selects an independent value for the star's column, row and
        // brightness. hash can return exactly 1, which puts the column at w; blend drops whatever
        // falls outside.
        const int sx = static_cast<int>(hash(i, 1, 99) * static_cast<float>(w));
        const int sy = static_cast<int>(hash(i, 2, 99) * static_cast<float>(h) * 0.5f);
        const float bright = 0.4f + 0.6f * hash(i, 3, 99);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                // The centre gets full brightness, a direct neighbour about 0.55 of it, and beyond
                // a distance of 1.8 nothing is drawn.
                cv.blend(sx + dx, sy + dy, {1, 1, 0.95f, 1}, bright * (1.0f - smoothstep(0.3f, 1.8f, d)));
            }
        }
    }
    const std::array<Color, 4> layers{Color{0.28f, 0.16f, 0.32f, 1}, Color{0.18f, 0.11f, 0.24f, 1},
                                      Color{0.10f, 0.07f, 0.16f, 1}, Color{0.05f, 0.04f, 0.09f, 1}};
    // Painted from the farthest range to the nearest, so each covers the one behind it and any
    // stars that fell below its ridge.
    for (int layer = 0; layer < 4; ++layer) {
        const float base = 0.52f + 0.08f * static_cast<float>(layer);
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x);
            // Rows grow downwards, so subtracting noise raises the peaks. Layer 0 has its base at
            // row 799 and can rise about 238 rows above it; nearer layers sit lower, rise less and
            // have closer peaks.
            const float ridge = base * static_cast<float>(h) -
                                (0.16f - 0.025f * static_cast<float>(layer)) * static_cast<float>(h) *
                                    fbm(fx / (520.0f - 90.0f * static_cast<float>(layer)), static_cast<float>(layer) * 3.7f, 60 + layer);
            // Starts a little above the ridge to include its soft edge; max keeps the first row on
            // the canvas.
            for (int y = std::max(0, static_cast<int>(ridge) - 2); y < h; ++y) {
                const float cover = smoothstep(ridge - 1.0f, ridge + 1.0f, static_cast<float>(y));
                // Haze grows to 15 percent over the 400 rows below the ridge, so the foot of a
                // range looks paler than its crest.
                const float haze = smoothstep(ridge, ridge + 400.0f, static_cast<float>(y)) * 0.15f;
                cv.blend(x, y, mix(layers[static_cast<std::size_t>(layer)], {0.5f, 0.3f, 0.4f, 1}, haze), cover);
            }
        }
    }
    // A lake reflecting the sky's glow.
    const int lake_top = static_cast<int>(0.86f * static_cast<float>(h));
    for (int y = lake_top; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The sine repeats about every seven rows; the noise shifts its phase by up to 4.5
            // radians, which breaks the stripes into ripples.
            const float ripple = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 0.9f + fbm(static_cast<float>(x) / 60.0f, static_cast<float>(y) / 8.0f, 77, 2) * 6.0f);
            // A strength of 0.8 keeps a fifth of the mountains already painted there visible
            // through the water.
            cv.blend(x, y, mix({0.20f, 0.10f, 0.22f, 1}, {0.85f, 0.50f, 0.35f, 1}, ripple * 0.5f), 0.8f);
        }
    }
    return cv;
}

// The installer file's icon: a black line drawing of a plug and a wall socket on white.
Canvas make_file_icon()
{
    Canvas cv(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            cv.at(x, y) = {1, 1, 1, 1};
        }
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            // Socket: a rounded square outline with two holes.
            const float plate = std::fabs(box_sd(fx, fy, 140.0f, 60.0f, 236.0f, 196.0f) + 0.0f) - 4.0f;
            const float holes = std::min(ellipse_sd(fx, fy, 172.0f, 128.0f, 6.0f, 16.0f, 0.0f),
                                         ellipse_sd(fx, fy, 204.0f, 128.0f, 6.0f, 16.0f, 0.0f));
            // Plug: a body outline, two prongs and a cable curving away to the left.
            const float body = std::fabs(box_sd(fx, fy, 56.0f, 98.0f, 110.0f, 158.0f)) - 4.0f;
            const float prongs = std::min(box_sd(fx, fy, 110.0f, 108.0f, 132.0f, 116.0f),
                                          box_sd(fx, fy, 110.0f, 140.0f, 132.0f, 148.0f));
            const float cable = std::fabs(std::hypot(fx - 56.0f, fy - 228.0f) - 100.0f) - 4.0f;
            const float cable_clip = std::max(cable, std::max(fx - 56.0f, 150.0f - fy));
            const float sd = std::min({plate, std::fabs(holes) - 3.0f, body, prongs, cable_clip});
            cv.blend(x, y, {0, 0, 0, 1}, 1.0f - smoothstep(-0.8f, 0.8f, sd));
        }
    }
    return cv;
}

// png must hold a 256 x 256 image, because the header states that size whatever the data says.
bool write_ico(const std::string& path, const std::vector<unsigned char>& png)
{
    // One 256 x 256 entry stored as PNG (width and height bytes 0 mean 256).
    std::vector<unsigned char> out{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
    // Writes the low byte first, as the ICO format requires, whatever the byte order of the host.
    const auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    put32(static_cast<std::uint32_t>(png.size()));
    // Offset of the image data: a 6-byte file header plus one 16-byte directory entry.
    put32(22);
    out.insert(out.end(), png.begin(), png.end());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// Callback for stb_image_write; context must point to the vector that collects the output. It
// appends, so the data may arrive in several pieces.
void append_bytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ASSETS_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Combined with &=, which does not short-circuit: after a failure the remaining pictures are
    // still attempted, and the error is reported once at the end.
    bool ok = true;

    const Canvas icon = make_icon();
    // JPEG stores no alpha, so three channels are passed. The temporary vector lives until the
    // full expression ends, which covers the whole write.
    ok &= stbi_write_jpg((dir + "/icon.jpg").c_str(), 1024, 1024, 3, icon.bytes(3).data(), 92) != 0;

    const Canvas demoni = make_demoni();
    // The last argument is the row stride in bytes: four per pixel with no padding.
    ok &= stbi_write_png((dir + "/demoni.png").c_str(), demoni.width(), demoni.height(), 4, demoni.bytes(4).data(),
                         demoni.width() * 4) != 0;

    const Canvas image = make_image();
    ok &= stbi_write_png((dir + "/image.png").c_str(), image.width(), image.height(), 4, image.bytes(4).data(),
                         image.width() * 4) != 0;

    const Canvas file_icon = make_file_icon();
    std::vector<unsigned char> png;
    // The icon's PNG is encoded in memory first, because write_ico needs its size before it can
    // write the directory entry.
    ok &= stbi_write_png_to_func(&append_bytes, &png, 256, 256, 4, file_icon.bytes(4).data(), 256 * 4) != 0;
    ok &= write_ico(dir + "/installer.ico", png);

    if (!ok) {
        std::fprintf(stderr, "artgen: could not write the artwork into %s\n", dir.c_str());
        // Files written before the failure stay in the folder; only the exit code and the message
        // tell that the set is incomplete.
        return 1;
    }
    return 0;
}

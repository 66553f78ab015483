// The CPU renderer's memory from one frame to the next (SoftFrameCache): the picture
// under the moving discs kept, each frame's commands grouped and hashed, and only the
// pixels of the groups that changed painted again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>


#include "render/soft_painting.h"
#include "render/soft_raster.h"

namespace kestrune {

using soft_painting::clip_box;
using soft_painting::copy_canvas;
using soft_painting::copy_pixels;
using soft_painting::disc_reach;
using soft_painting::disc_shapes_of;
using soft_painting::first_centre_at;
using soft_painting::paint_commands;
using soft_painting::placed_disc;
using soft_painting::PixelBox;
using soft_painting::place_vertices;
using soft_painting::primitive_size;
using soft_painting::Tap;

namespace {

// A 64-bit running hash over whole words: quick enough to run over every vertex of
// a frame (a few hundred kilobytes) well within a millisecond.
class Hash {
public:
    explicit Hash(std::uint64_t seed) : value_(seed) {}
    void add(std::uint64_t word) noexcept { value_ = step(value_, word); }
    void add_bytes(const void* data, std::size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::size_t at = 0;
        if (size >= 64) {
            // Four chains side by side: a long run of vertices waits on a quarter of
            // the multiplications.
            std::uint64_t lanes[4] = {value_, value_ ^ 0x1234567ULL, value_ ^ 0x89ABCDEFULL, ~value_};
            for (; at + 32 <= size; at += 32) {
                for (int lane = 0; lane < 4; ++lane) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + at + 8 * lane, 8);
                    lanes[lane] = step(lanes[lane], word);
                }
            }
            value_ = lanes[0];
            add(lanes[1]);
            add(lanes[2]);
            add(lanes[3]);
        }
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            add(word);
        }
        // The last bytes laid into a word as memcpy lays them on a little-endian
        // machine, without calling it: a few hundred a frame, each an import's call.
        std::uint64_t tail = 0;
        for (std::size_t k = 0; at + k < size; ++k) {
            tail |= static_cast<std::uint64_t>(bytes[at + k]) << (8 * k);
        }
        add(tail ^ (static_cast<std::uint64_t>(size) << 56));
    }
    [[nodiscard]] std::uint64_t value() const noexcept { return value_; }

private:
    static std::uint64_t step(std::uint64_t value, std::uint64_t word) noexcept
    {
        value ^= word + 0x9E3779B97F4A7C15ULL + (value << 6) + (value >> 2);
        value *= 0xFF51AFD7ED558CCDULL;
        return value ^ (value >> 33);
    }

    std::uint64_t value_;
};

// Which texture a command samples: its address and its serial, since a new texture
// may be made where a freed one was.
std::uint64_t texture_key(const ImDrawCmd& cmd) noexcept
{
    const auto* texture = static_cast<const SoftTexture*>(cmd.GetTexID());
    Hash key(reinterpret_cast<std::uintptr_t>(texture));
    key.add(texture != nullptr ? texture->serial : 0);
    return key.value();
}

// Everything a command paints with: its rectangle, texture, indices and the vertices
// they use (in list coordinates; the frame's placement is in the seed).
std::uint64_t command_hash(std::uint64_t before, const ImDrawList& list, const ImDrawCmd& cmd) noexcept
{
    Hash hash(before);
    hash.add_bytes(&cmd.ClipRect, sizeof(cmd.ClipRect));
    hash.add(texture_key(cmd));
    hash.add(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
    hash.add((static_cast<std::uint64_t>(cmd.ElemCount) << 32) | cmd.VtxOffset);
    if (const std::vector<DiscShape>* discs = disc_shapes_of(cmd)) {
        hash.add(discs->size());
        hash.add_bytes(discs->data(), discs->size() * sizeof(DiscShape));
    }
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
    hash.add_bytes(idx, cmd.ElemCount * sizeof(ImDrawIdx));
    if (cmd.ElemCount > 0) {
        const auto [low, high] = std::minmax_element(idx, idx + cmd.ElemCount);
        hash.add_bytes(list.VtxBuffer.Data + cmd.VtxOffset + *low, (*high - *low + 1u) * sizeof(ImDrawVert));
    }
    return hash.value();
}

} // namespace

namespace {

// Bands of 8 rows: what a frame paints again is the changed groups' columns exactly,
// their rows to the band. On Welcome a frame repaints, copies and shows about 27,000
// pixels in about a hundred rectangles (35,000 with tiles of 8 x 8, 54,000 with 16 x
// 16); bands of 4 show fewer pixels but cost more in rectangles and calls.
constexpr int kBand = 8;
// A group closes before it would reach further than this across or down: about a
// disc, a word of a title.
constexpr int kGroupReach = 48;

// How far a group's primitives (or shapes) reach, in canvas coordinates within its
// command's box: each one's corners clamped into that box, so that what is not finite
// or lies outside widens it at most to the box (the painter skips it).
class Reach {
public:
    explicit Reach(PixelBox clip) noexcept
        : lo_x_(static_cast<float>(clip.x0)), lo_y_(static_cast<float>(clip.y0)), hi_x_(static_cast<float>(clip.x1)),
          hi_y_(static_cast<float>(clip.y1))
    {
        clear();
    }

    void clear() noexcept
    {
        min_x_ = hi_x_;
        min_y_ = hi_y_;
        max_x_ = lo_x_;
        max_y_ = lo_y_;
    }

    // Takes in a primitive spanning x0..x1, y0..y1, unless the group would then reach
    // further than kGroupReach across or down and `may_close` (it is not the group's
    // first): then false, and nothing taken.
    bool take(float x0, float y0, float x1, float y1, bool may_close) noexcept
    {
        const float joined_x0 = std::min(min_x_, within(x0, lo_x_, hi_x_));
        const float joined_y0 = std::min(min_y_, within(y0, lo_y_, hi_y_));
        const float joined_x1 = std::max(max_x_, within(x1, lo_x_, hi_x_));
        const float joined_y1 = std::max(max_y_, within(y1, lo_y_, hi_y_));
        if (may_close && (joined_x1 - joined_x0 > static_cast<float>(kGroupReach) ||
                          joined_y1 - joined_y0 > static_cast<float>(kGroupReach))) {
            return false;
        }
        min_x_ = joined_x0;
        min_y_ = joined_y0;
        max_x_ = joined_x1;
        max_y_ = joined_y1;
        return true;
    }

    // The pixels whose centres the reach holds.
    void box(int out[4]) const noexcept
    {
        out[0] = first_centre_at(min_x_);
        out[1] = first_centre_at(min_y_);
        out[2] = first_centre_at(max_x_);
        out[3] = first_centre_at(max_y_);
    }

private:
    static float within(float at, float lo, float hi) noexcept
    {
        const float above = at > lo ? at : lo; // NaN goes to lo
        return above < hi ? above : hi;
    }

    float lo_x_, lo_y_, hi_x_, hi_y_;
    float min_x_ = 0.0f, min_y_ = 0.0f, max_x_ = 0.0f, max_y_ = 0.0f;
};

} // namespace

void SoftFrameCache::group_commands(const ImDrawData& draw_data, const SoftCanvas& canvas, int first_list,
                                    int first_command)
{
    const ImVec2 origin = draw_data.DisplayPos;
    const ImVec2 scale = draw_data.FramebufferScale;
    // Where the lists already are in canvas pixels (no offset, no scale: how the
    // installer draws) the groups point into them; otherwise into placed copies,
    // sized once for the frame (groups point into them).
    const bool placed_already = origin.x == 0.0f && origin.y == 0.0f && scale.x == 1.0f && scale.y == 1.0f;
    std::size_t total = 0;
    std::size_t shapes = 0;
    for (int l = first_list; !placed_already && l < draw_data.CmdListsCount; ++l) {
        total += static_cast<std::size_t>(draw_data.CmdLists[l]->VtxBuffer.Size);
        for (const ImDrawCmd& cmd : draw_data.CmdLists[l]->CmdBuffer) {
            if (const std::vector<DiscShape>* discs = disc_shapes_of(cmd)) {
                shapes += discs->size();
            }
        }
    }
    vertices_.resize(total);
    discs_.clear();
    discs_.reserve(shapes);
    groups_.clear();
    std::size_t placed = 0;
    for (int l = first_list; l < draw_data.CmdListsCount; ++l) {
        const ImDrawList& list = *draw_data.CmdLists[l];
        const ImDrawVert* list_vertices = list.VtxBuffer.Data;
        if (!placed_already) {
            place_vertices(list, origin, scale, vertices_.data() + placed);
            list_vertices = vertices_.data() + placed;
        }
        placed += static_cast<std::size_t>(list.VtxBuffer.Size);
        for (int c = l == first_list ? first_command : 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer[c];
            const PixelBox clip = clip_box(cmd, origin, scale, canvas);
            const std::vector<DiscShape>* discs = disc_shapes_of(cmd);
            if (discs != nullptr && !clip.empty()) {
                group_discs(*discs, clip, origin, scale, placed_already);
                continue;
            }
            if (cmd.UserCallback != nullptr || clip.empty()) {
                continue;
            }
            Hash command(0x636D64);
            command.add_bytes(&cmd.ClipRect, sizeof(cmd.ClipRect));
            command.add(texture_key(cmd));
            const ImDrawVert* v = list_vertices + cmd.VtxOffset;
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* raw = list.VtxBuffer.Data + cmd.VtxOffset;
            Group group;
            Reach reach(clip);
            const auto close = [&](unsigned end) {
                group.end = end;
                reach.box(group.box);
                if (group.first < end && group.box[0] < group.box[2] && group.box[1] < group.box[3]) {
                    // Its primitives are the vertices its indices name, and the indices
                    // counted from the first of them: the same text after discs of
                    // more or fewer vertices in the same command is the same group.
                    const auto [lowest, highest] = std::minmax_element(idx + group.first, idx + end);
                    const unsigned low = *lowest;
                    const unsigned high = *highest;
                    Hash hash(command.value());
                    hash.add(end - group.first);
                    const auto relative = [&](unsigned j) { return static_cast<std::uint64_t>(idx[j] - low); };
                    unsigned k = group.first;
                    for (; k + 4 <= end; k += 4) {
                        hash.add((relative(k) << 48) | (relative(k + 1) << 32) | (relative(k + 2) << 16) |
                                 relative(k + 3));
                    }
                    if (k < end) {
                        std::uint64_t word = 0;
                        for (; k < end; ++k) {
                            word = (word << 16) | relative(k);
                        }
                        hash.add(word);
                    }
                    hash.add_bytes(raw + low, (high - low + 1u) * sizeof(ImDrawVert));
                    group.hash = hash.value();
                    groups_.push_back(group);
                }
            };
            const auto open = [&](unsigned first) {
                group = Group{v, idx, static_cast<const SoftTexture*>(cmd.GetTexID()), nullptr,
                              {clip.x0, clip.y0, clip.x1, clip.y1}, first, first, {}, 0};
                reach.clear();
            };
            open(0);
            const unsigned count = cmd.ElemCount;
            for (unsigned i = 0; i + 3 <= count;) {
                const unsigned size = primitive_size(v, idx, i, count);
                float x0 = v[idx[i]].pos.x;
                float x1 = x0;
                float y0 = v[idx[i]].pos.y;
                float y1 = y0;
                for (unsigned k = 1; k < size; ++k) {
                    const ImVec2 p = v[idx[i + k]].pos;
                    x0 = std::min(x0, p.x);
                    x1 = std::max(x1, p.x);
                    y0 = std::min(y0, p.y);
                    y1 = std::max(y1, p.y);
                }
                if (!reach.take(x0, y0, x1, y1, group.first < i)) {
                    close(i);
                    open(i);
                    reach.take(x0, y0, x1, y1, false);
                }
                i += size;
            }
            close(count);
        }
    }
}

void SoftFrameCache::group_discs(const std::vector<DiscShape>& discs, PixelBox clip, ImVec2 origin, ImVec2 scale,
                                 bool placed_already)
{
    // Placed copies where the list is not in canvas pixels. The frame's placement is
    // in every hash's seed, so the list's own shapes are what is hashed.
    const DiscShape* placed = discs.data();
    if (!placed_already) {
        const std::size_t at = discs_.size();
        for (const DiscShape& disc : discs) {
            discs_.push_back(placed_disc(disc, origin, scale));
        }
        placed = discs_.data() + at;
    }
    Hash command(0x646973);
    command.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.x0)) << 32) |
                static_cast<std::uint32_t>(clip.y0));
    command.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(clip.x1)) << 32) |
                static_cast<std::uint32_t>(clip.y1));
    // Shapes close together make one group, as primitives do; what a shape may touch
    // is its reach around its centre.
    unsigned first = 0;
    Reach reach(clip);
    const auto close = [&](unsigned end) {
        Group group{nullptr, nullptr, nullptr, placed, {clip.x0, clip.y0, clip.x1, clip.y1}, first, end, {}, 0};
        reach.box(group.box);
        if (first < end && group.box[0] < group.box[2] && group.box[1] < group.box[3]) {
            Hash hash(command.value());
            hash.add(end - first);
            hash.add_bytes(discs.data() + first, (end - first) * sizeof(DiscShape));
            group.hash = hash.value();
            groups_.push_back(group);
        }
    };
    const auto count = static_cast<unsigned>(discs.size());
    for (unsigned i = 0; i < count; ++i) {
        const DiscShape& disc = placed[i];
        const float shape_reach = disc_reach(disc);
        if (shape_reach <= 0.0f) {
            continue;
        }
        if (!reach.take(disc.x - shape_reach, disc.y - shape_reach, disc.x + shape_reach, disc.y + shape_reach,
                        first < i)) {
            close(i);
            first = i;
            reach.clear();
            reach.take(disc.x - shape_reach, disc.y - shape_reach, disc.x + shape_reach, disc.y + shape_reach, false);
        }
    }
    close(count);
}

namespace {

// The rows of `canvas` that `band` spans, as a canvas of their own (for clearing and
// copying: painting takes the whole canvas and the band as its box).
SoftCanvas rows_of(const SoftCanvas& canvas, PixelBox band) noexcept
{
    return SoftCanvas{&canvas.at(0, band.y0), canvas.width, band.y1 - band.y0, canvas.stride};
}

// A whole frame (the first, a new size, a new screen's picture) is 2 million pixels at
// 1080p: tens of milliseconds on one core, before the first frame can show. It is
// painted in bands of rows (up to kMaxBands, of kLeastBandRows rows at least), shared
// among up to one thread per core: every pixel is computed from its own position, so
// the bands meet exactly, and no two threads write the same pixel. The bands are the
// same on every machine; only how many threads paint them depends on its cores. A
// thread that cannot be started leaves its bands to this one.
constexpr int kMaxBands = 8;
constexpr int kLeastBandRows = 64;

template <typename Paint>
void in_bands(const SoftCanvas& canvas, Paint&& paint)
{
    const int bands = std::clamp(canvas.height / kLeastBandRows, 1, kMaxBands);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int painters = std::min(bands, cores);
    // Painter p paints bands p, p + painters, ...
    const auto paint_share = [&](int p, std::vector<Tap>& taps) {
        for (int b = p; b < bands; b += painters) {
            paint(PixelBox{0, canvas.height * b / bands, canvas.width, canvas.height * (b + 1) / bands}, taps);
        }
    };
    // What a helper threw (memory, say) is thrown here, once every helper is done.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(painters));
    {
        // Joined as the block ends, this thread's share thrown or not.
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<std::size_t>(painters));
        std::vector<int> left_here{0};
        for (int p = 1; p < painters; ++p) {
            try {
                helpers.emplace_back([&paint_share, &failures, p] {
                    try {
                        std::vector<Tap> taps;
                        paint_share(p, taps);
                    } catch (...) {
                        failures[static_cast<std::size_t>(p)] = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                left_here.push_back(p);
            }
        }
        std::vector<Tap> taps;
        for (const int p : left_here) {
            paint_share(p, taps);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// One of the frame cache's groups, painted within `within` (and its command's box).
template <typename Group>
void paint_group(const Group& group, const SoftCanvas& canvas, PixelBox within, std::vector<Tap>& taps)
{
    const PixelBox box{std::max(group.clip[0], within.x0), std::max(group.clip[1], within.y0),
                       std::min(group.clip[2], within.x1), std::min(group.clip[3], within.y1)};
    if (group.discs != nullptr) {
        soft_painting::paint_discs(canvas, box, group.discs + group.first, group.end - group.first);
        return;
    }
    soft_painting::paint_range(canvas, group.texture, box, group.vertices, group.indices, group.first, group.end, taps);
}

} // namespace

void SoftFrameCache::paint_groups(const SoftCanvas& canvas, PixelBox within, std::vector<Tap>& taps) const
{
    for (const Group& group : groups_) {
        if (group.box[1] < within.y1 && group.box[3] > within.y0) {
            paint_group(group, canvas, within, taps);
        }
    }
}

namespace {

// A group's hash and box in one word, to sort and look up by.
std::uint64_t group_key(std::uint64_t hash, const int box[4]) noexcept
{
    Hash key(hash);
    key.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(box[0])) << 32) | static_cast<std::uint32_t>(box[1]));
    key.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(box[2])) << 32) | static_cast<std::uint32_t>(box[3]));
    return key.value();
}

template <typename A, typename B>
bool same_group(const A& a, const B& b) noexcept
{
    return a.hash == b.hash && a.box[0] == b.box[0] && a.box[1] == b.box[1] && a.box[2] == b.box[2] &&
           a.box[3] == b.box[3];
}

} // namespace

void SoftFrameCache::repaint_changed(const SoftCanvas& canvas)
{
    const int bands = (canvas.height + kBand - 1) / kBand;
    const SoftCanvas kept = kept_canvas();
    // The groups this frame shares with the last, in the same order (the panel's, the
    // labels'), paint the same pixels as they did: a pixel that none of the others of
    // either frame touches is painted by the same groups in the same order, and is as
    // it was. The others' pixels (the moving discs') are painted again. Each group is
    // matched to the first like group of the last frame after the one matched before.
    last_matched_.assign(last_groups_.size(), 0);
    matched_.assign(groups_.size(), 0);
    std::size_t after = 0; // last frame's groups before this one are matched or passed
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const std::uint64_t key = group_key(groups_[g].hash, groups_[g].box);
        auto at = std::lower_bound(last_order_.begin(), last_order_.end(), std::pair{key, static_cast<std::uint32_t>(after)});
        for (; at != last_order_.end() && at->first == key; ++at) {
            if (same_group(groups_[g], last_groups_[at->second])) {
                matched_[g] = 1;
                last_matched_[at->second] = 1;
                after = at->second + 1u;
                break;
            }
        }
    }
    // What is painted again, as disjoint runs of columns in bands of kBand rows: the
    // boxes of the groups not matched, from both frames, joined where they meet.
    spans_.clear();
    const auto cover = [&](const int box[4]) {
        for (int b = box[1] / kBand; b <= (box[3] - 1) / kBand; ++b) {
            spans_.push_back(Span{b, box[0], box[2]});
        }
    };
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (matched_[g] == 0) {
            cover(groups_[g].box);
        }
    }
    for (std::size_t g = 0; g < last_groups_.size(); ++g) {
        if (last_matched_[g] == 0) {
            cover(last_groups_[g].box);
        }
    }
    std::sort(spans_.begin(), spans_.end(),
              [](const Span& a, const Span& b) { return a.band != b.band ? a.band < b.band : a.x0 < b.x0; });
    std::size_t joined = 0;
    for (const Span& span : spans_) {
        if (joined > 0 && spans_[joined - 1].band == span.band && spans_[joined - 1].x1 >= span.x0) {
            spans_[joined - 1].x1 = std::max(spans_[joined - 1].x1, span.x1);
        } else {
            spans_[joined++] = span;
        }
    }
    spans_.resize(joined);
    // Band b's spans are band_first_[b] up to band_first_[b + 1].
    band_first_.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (const Span& span : spans_) {
        ++band_first_[static_cast<std::size_t>(span.band) + 1];
    }
    for (std::size_t b = 0; b < static_cast<std::size_t>(bands); ++b) {
        band_first_[b + 1] += band_first_[b];
    }
    // The kept canvas under every span. The spans are also what this frame changed: a
    // span under one of the same columns in the band above grows that one's
    // rectangle, so a moving disc is one or two of them.
    areas_.clear();
    std::size_t row_above = 0;
    std::size_t this_row = 0;
    int last_band = -2;
    for (const Span& span : spans_) {
        if (span.band != last_band) {
            // A band grows only rectangles that reach the band before it: those grown
            // there (all after the first still open) and those begun there; a band
            // between without spans ends them all.
            const int last_y1 = std::min(canvas.height, (last_band + 1) * kBand);
            while (row_above < this_row && areas_[row_above].y1 != last_y1) {
                ++row_above;
            }
            if (span.band != last_band + 1) {
                row_above = areas_.size();
            }
            this_row = areas_.size();
            last_band = span.band;
        }
        const int y0 = span.band * kBand;
        const int y1 = std::min(canvas.height, y0 + kBand);
        for (int y = y0; y < y1; ++y) {
            copy_pixels(&canvas.at(span.x0, y), &kept.at(span.x0, y), static_cast<std::size_t>(span.x1 - span.x0));
        }
        const auto above = std::find_if(areas_.begin() + static_cast<std::ptrdiff_t>(row_above),
                                        areas_.begin() + static_cast<std::ptrdiff_t>(this_row), [&](const SoftRect& r) {
                                            return r.x0 == span.x0 && r.x1 == span.x1 && r.y1 == y0;
                                        });
        if (above != areas_.begin() + static_cast<std::ptrdiff_t>(this_row)) {
            above->y1 = y1;
        } else {
            areas_.push_back(SoftRect{span.x0, y0, span.x1, y1});
        }
    }
    // Then every group over the spans it meets, in order, so each pixel takes its
    // groups in the frame's order.
    std::vector<Tap> taps;
    for (const Group& group : groups_) {
        const int b0 = group.box[1] / kBand;
        const int b1 = (group.box[3] - 1) / kBand + 1;
        for (int b = b0; b < b1; ++b) {
            for (std::uint32_t i = band_first_[static_cast<std::size_t>(b)];
                 i < band_first_[static_cast<std::size_t>(b) + 1]; ++i) {
                const Span& span = spans_[i];
                if (span.x0 >= group.box[2]) {
                    break;
                }
                if (span.x1 > group.box[0]) {
                    paint_group(group, canvas, PixelBox{span.x0, b * kBand, span.x1, (b + 1) * kBand}, taps);
                }
            }
        }
    }
}

void SoftFrameCache::render(const ImDrawData& draw_data, const SoftCanvas& canvas, std::uint32_t clear)
{
    partial_ = false;
    // The leading commands are those of the first list that has any.
    int list_at = 0;
    while (list_at < draw_data.CmdListsCount && draw_data.CmdLists[list_at]->CmdBuffer.Size == 0) {
        ++list_at;
    }
    Hash frame(0x6B657374);
    frame.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(canvas.width)) << 32) |
              static_cast<std::uint32_t>(canvas.height));
    frame.add(clear);
    frame.add_bytes(&draw_data.DisplayPos, sizeof(draw_data.DisplayPos));
    frame.add_bytes(&draw_data.FramebufferScale, sizeof(draw_data.FramebufferScale));
    // hashes[k]: the canvas after the first k commands, clear included. The last
    // frame's are kept to compare with; the vector is reused from frame to frame.
    std::vector<std::uint64_t>& hashes = current_;
    hashes.assign(1, frame.value());
    const ImDrawList* leading = list_at < draw_data.CmdListsCount ? draw_data.CmdLists[list_at] : nullptr;
    const auto hash_commands = [&](std::size_t count) {
        for (std::size_t c = hashes.size() - 1; leading != nullptr && c < count; ++c) {
            hashes.push_back(command_hash(hashes.back(), *leading, leading->CmdBuffer[static_cast<int>(c)]));
        }
    };
    // The kept commands first: when they come again, those after them (the moving
    // discs, hashed anyway as groups) need no hash of their own.
    const std::size_t commands = leading != nullptr ? static_cast<std::size_t>(leading->CmdBuffer.Size) : 0;
    hash_commands(std::min(covered_, commands));
    const bool valid = canvas.width == width_ && canvas.height == height_ && covered_ > 0 &&
                       covered_ <= commands && hashes[covered_] == key_;
    if (!valid) {
        hash_commands(commands);
    }
    if (valid) {
        group_commands(draw_data, canvas, list_at, static_cast<int>(covered_));
        const bool holds_last = canvas.pixels == last_canvas_ && canvas.width == last_width_ &&
                                canvas.height == last_height_ && canvas.stride == last_stride_ &&
                                last_key_ == key_;
        if (holds_last) {
            repaint_changed(canvas);
            partial_ = true;
        } else {
            const SoftCanvas kept = kept_canvas();
            in_bands(canvas, [&](PixelBox band, std::vector<Tap>& taps) {
                copy_canvas(rows_of(kept, band), rows_of(canvas, band));
                paint_groups(canvas, band, taps);
            });
        }
    } else {
        // The commands this frame shares with the last are the ones likely to stay:
        // painted first, kept, then the rest. With no last frame to tell (the first,
        // or after forget()), all of the leading list but its last command, and
        // before the discs where they come as shapes: the picture under the moving
        // discs, so that already the second frame paints only where they moved. A
        // wrong guess costs the copy, and the next frame paints whole, as it would
        // have anyway.
        std::size_t same = 0;
        if (previous_.empty()) {
            same = commands > 1 ? commands - 1 : 0;
            for (std::size_t c = 0; c < same; ++c) {
                if (disc_shapes_of(leading->CmdBuffer[static_cast<int>(c)]) != nullptr) {
                    same = c;
                    break;
                }
            }
        }
        while (same + 1 < hashes.size() && same + 1 < previous_.size() && hashes[same + 1] == previous_[same + 1]) {
            ++same;
        }
        covered_ = 0;
        if (same > 0) {
            width_ = canvas.width;
            height_ = canvas.height;
            // Not cleared first: the bands write every pixel of it, each on its own
            // thread, and 8 MB of zeros would be written on this one before they start.
            const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
            if (size != kept_size_) {
                pixels_.reset();
                pixels_ = std::make_unique_for_overwrite<std::uint32_t[]>(size);
                kept_size_ = size;
            }
            covered_ = same;
            key_ = hashes[same];
            // The rest as groups, which are what the next frame compares its groups with
            // (made first: each band then paints all of its rows at once).
            group_commands(draw_data, canvas, list_at, static_cast<int>(covered_));
        }
        const SoftCanvas kept = kept_canvas();
        in_bands(canvas, [&](PixelBox band, std::vector<Tap>& taps) {
            soft_clear(rows_of(canvas, band), clear);
            if (covered_ > 0) {
                paint_commands(draw_data, canvas, list_at, 0, static_cast<int>(covered_), &band);
                copy_canvas(rows_of(canvas, band), rows_of(kept, band));
                paint_groups(canvas, band, taps);
            } else {
                paint_commands(draw_data, canvas, list_at, 0, -1, &band);
            }
        });
    }
    std::swap(previous_, current_);
    if (covered_ > 0) {
        // Kept by value (the lists they came from are gone by the next frame), and
        // in the order of their keys, to be looked up by the next.
        last_groups_.resize(groups_.size());
        last_order_.resize(groups_.size());
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const Group& group = groups_[g];
            last_groups_[g] = GroupKey{group.hash, {group.box[0], group.box[1], group.box[2], group.box[3]}};
            last_order_[g] = {group_key(group.hash, group.box), static_cast<std::uint32_t>(g)};
        }
        std::sort(last_order_.begin(), last_order_.end());
        last_key_ = key_;
        last_canvas_ = canvas.pixels;
        last_width_ = canvas.width;
        last_height_ = canvas.height;
        last_stride_ = canvas.stride;
    } else {
        last_canvas_ = nullptr;
    }
}

void SoftFrameCache::forget() noexcept
{
    partial_ = false;
    covered_ = 0;
    previous_.clear();
    last_canvas_ = nullptr;
}

} // namespace kestrune

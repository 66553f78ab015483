#pragma once
// The background animation's state and its per-frame step: rising, swaying discs
// that merge when they overlap, each merge leaving a fading ring.
#include <array>
#include <cstdint>
#include <vector>

namespace kestrune {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Particle {
    Vec2 pos;
    Vec2 vel;
    std::uint64_t id = 0;
    float radius = 0.0f;
    Rgba color;
    float phase = 0.0f;
};

struct MergeRing {
    std::uint64_t particle_id = 0;
    float radius = 0.0f;
    float alpha = 0.0f;
};

// 100-nanosecond ticks since 1601-01-01 UTC, as GetSystemTimePreciseAsFileTime gives
// them: the animation's only source of chance. The product hands the Windows clock
// to its record; tests hand a scripted one.
using FileTimeSource = std::uint64_t (*)() noexcept;
// The standard library's clock in those ticks.
[[nodiscard]] std::uint64_t system_file_time() noexcept;

// A number in [0, 1] made from the clock alone: two calls in one tick agree.
[[nodiscard]] float clock_random(FileTimeSource clock) noexcept;

[[nodiscard]] Particle spawn_particle(float width, float height, bool inside, std::uint64_t& next_id,
                                      FileTimeSource clock) noexcept;

// One frame of animation over a field of the given size (the window's content area).
void step_particles(float width, float height, float& anim_time, std::uint64_t& next_particle_id,
                    std::vector<Particle>& particles, std::vector<MergeRing>& merge_rings, FileTimeSource clock);

inline constexpr float kFrameStep = 0.016f;
inline constexpr std::size_t kTopUpBelow = 70;
inline constexpr float kMaxRadius = 120.0f;

// Colour rules of the painter; colours are premultiplied RGBA.
[[nodiscard]] Rgba scale_color(Rgba color, float k) noexcept;
[[nodiscard]] Rgba ring_color(float alpha) noexcept;

} // namespace kestrune

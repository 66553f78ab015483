/*
 * Moves the background discs one frame at a time and works out colours for the painter. A frame
 * runs in a fixed order: advance the time, refill the list, move the discs, merge one overlapping
 * pair, fade the rings. All of that state belongs to the caller and is passed by reference. Chance
 * comes from the caller's clock, so a scripted clock repeats a run only while the number and order
 * of readings stay the same.
 */
#include "app/particles.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestrune {

std::uint64_t system_file_time() noexcept
{
    using namespace std::chrono;
    constexpr std::uint64_t ticks_1601_to_1970 = 116444736000000000ULL;
    const auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return ticks_1601_to_1970 + static_cast<std::uint64_t>(since_1970) / 100U;
}

namespace {

constexpr std::array<float, 4> kStartRadii{3.0f, 5.0f, 6.0f, 8.0f};

std::uint8_t channel(float u) noexcept
{
    return static_cast<std::uint8_t>(std::trunc(std::min(std::max(255.0f * u, 0.0f), 255.0f)));
}

float sin_single(float angle) noexcept
{
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

} // namespace

float clock_random(FileTimeSource clock) noexcept
{
    const std::uint64_t ticks = clock();
    // Unsigned arithmetic wraps modulo 2^64 here, which scatters neighbouring ticks over the whole
    // range. The later conversion to float rounds, so the largest values give exactly 1.
    const std::uint64_t nanos = (ticks - 116444736000000000ULL) * 100ULL;
    const std::uint64_t v = nanos * 6364136223846793005ULL + 1ULL;
    return static_cast<float>(v) * 0x1p-64f;
}

// A disc placed inside takes nine clock readings, one placed below the field eight, because its y
// is then fixed. With readings from 0 to 1, vel.y lies between -1.8 and -0.6, so a new disc always
// rises.
Particle spawn_particle(float width, float height, bool inside, std::uint64_t& next_id,
                        FileTimeSource clock) noexcept
{
    Particle p;
    // Each reading takes the clock afresh, so the order of these lines decides which
    // value each field gets: keep it, the tests replay it.
    p.pos.y = inside ? 50.0f + clock_random(clock) * ((height - 50.0f) - 50.0f) : height + 20.0f;
    // A reading of 0.5 gives 1.95, cut to index 1 and radius 5; even a reading of 1 gives 3.9 and
    // stays on the last index.
    const auto index = static_cast<std::size_t>(std::trunc(3.9f * clock_random(clock)));
    p.radius = kStartRadii[std::min<std::size_t>(index, kStartRadii.size() - 1)];
    p.id = next_id++;
    p.pos.x = 50.0f + clock_random(clock) * ((width - 50.0f) - 50.0f);
    p.vel.x = -1.2f + 2.4f * clock_random(clock);
    p.vel.y = -1.8f + 1.1999999f * clock_random(clock);
    p.color.r = channel(clock_random(clock));
    p.color.g = channel(clock_random(clock));
    p.color.b = channel(clock_random(clock));
    p.color.a = 255;
    p.phase = 6.28f * clock_random(clock);
    return p;
}

void step_particles(float width, float height, float& anim_time, std::uint64_t& next_particle_id,
                    std::vector<Particle>& particles, std::vector<MergeRing>& merge_rings, FileTimeSource clock)
{
    anim_time += kFrameStep;

    // Merges shrink the list, so replacements enter from below the bottom edge. Refilling first
    // lets them move in this same frame.
    while (particles.size() < kTopUpBelow) {
        particles.push_back(spawn_particle(width, height, false, next_particle_id, clock));
    }

    for (Particle& p : particles) {
        p.pos.x += p.vel.x;
        p.pos.y += p.vel.y;
        p.pos.x += 0.4f * sin_single(12.0f * anim_time + p.phase);
        if (p.pos.x < p.radius || p.pos.x > width - p.radius) {
            p.vel.x = -p.vel.x;
        }
        // A disc returns only once it is wholly above the top edge. It gets a new x but keeps its
        // id, velocity, colour and radius.
        if (p.pos.y < -p.radius) {
            p.pos.y = height + 20.0f;
            p.pos.x = 50.0f + clock_random(clock) * ((width - 50.0f) - 50.0f);
        }
    }

    // At most one merge a frame: the first overlapping pair in list order.
    bool merged = false;
    for (std::size_t i = 0; i < particles.size() && !merged; ++i) {
        for (std::size_t j = i + 1; j < particles.size(); ++j) {
            Particle& a = particles[i];
            const Particle b = particles[j];
            const float dx = a.pos.x - b.pos.x;
            const float dy = a.pos.y - b.pos.y;
            // Touching is not enough: radii 6 and 8 reach 13.3, so centres 13.5 apart stay
            // separate.
            const float reach = (a.radius + b.radius) * 0.95f;
            // Nearly every pair lies further apart along one axis than the reach, and
            // no hypotenuse is shorter than a side: those need no hypot (a library
            // call, thousands a frame), with a margin for its rounding.
            if (std::fabs(dx) > reach * 1.001f || std::fabs(dy) > reach * 1.001f) {
                continue;
            }
            const float d = std::hypot(dx, dy);
            if (reach > d) {
                a.pos.x = a.pos.x + (b.pos.x - a.pos.x) * 0.5f;
                a.pos.y = a.pos.y + (b.pos.y - a.pos.y) * 0.5f;
                a.vel.x = (a.vel.x + b.vel.x) * 0.65f;
                a.vel.y = (a.vel.y + b.vel.y) * 0.65f;
                // The areas add up: radii 6 and 8 make 10. The ring below reads this new radius,
                // so it must be set first.
                a.radius = std::min(std::sqrt(a.radius * a.radius + b.radius * b.radius), kMaxRadius);
                a.color = Rgba{static_cast<std::uint8_t>((a.color.r + b.color.r) / 2),
                               static_cast<std::uint8_t>((a.color.g + b.color.g) / 2),
                               static_cast<std::uint8_t>((a.color.b + b.color.b) / 2), 255};
                merge_rings.push_back(MergeRing{a.id, a.radius + 2.0f, 1.0f});
                // j lies after i, so the reference to the surviving disc stays valid, but later
                // indices shift; both loops therefore stop here.
                particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
    }

    // A ring made in this frame already drops to 0.95, and it lasts about twenty frames.
    for (MergeRing& ring : merge_rings) {
        ring.alpha -= 0.05f;
    }
    std::erase_if(merge_rings, [](const MergeRing& ring) { return !(ring.alpha > 0.0f); });
}

// Alpha is scaled along with the colours, which keeps them premultiplied. Adding 0.5 before the
// cut rounds to nearest: 101 at k = 0.5 gives 51.
Rgba scale_color(Rgba color, float k) noexcept
{
    const auto scale = [k](std::uint8_t byte) {
        const float v = std::trunc(static_cast<float>(byte) * k + 0.5f);
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return Rgba{scale(color.r), scale(color.g), scale(color.b), scale(color.a)};
}

// The grey is white times alpha in linear light, encoded with the sRGB curve, while the alpha byte
// stays linear: 0.5 gives an alpha byte of 127 and a grey of 187.
Rgba ring_color(float alpha) noexcept
{
    const auto n = static_cast<std::uint8_t>(std::trunc(std::min(std::max(alpha * 255.0f, 0.0f), 255.0f)));
    const float q = static_cast<float>(n) / 255.0f;
    float e = 0.0f;
    if (q <= 0.0f) {
        e = 0.0f;
    } else if (q <= 0.0031308f) {
        e = std::trunc(3294.6f * q + 0.5f);
    } else {
        e = std::trunc(269.025f * std::pow(q, 1.0f / 2.4f) - 14.025f + 0.5f);
    }
    const auto byte = static_cast<std::uint8_t>(std::clamp(e, 0.0f, 255.0f));
    return Rgba{byte, byte, byte, n};
}

} // namespace kestrune

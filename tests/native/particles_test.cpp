// The background animation's arithmetic, with a scripted clock.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "app/particles.h"
#include "ui/screens.h"

namespace kestrune {
namespace {

// A clock that advances by a fixed number of ticks at every reading.
std::uint64_t g_ticks = 0;
std::uint64_t g_tick_step = 0;
// Returns the ticks before adding the step, so the first reading after a test sets g_ticks is
// exactly that value. A step of 0 freezes the clock.
std::uint64_t scripted_clock() noexcept
{
    const std::uint64_t now = g_ticks;
    g_ticks += g_tick_step;
    return now;
}

// Holds what step_particles carries from one frame to the next: the animation time, the next id
// and the merge rings. gtest builds a new fixture for each test, so these start fresh, while the
// clock is global and has to be reset in SetUp.
class ParticleStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ticks = 133'000'000'000'000'000ULL; // 2022
        g_tick_step = 7919;
    }

    static Particle at(float x, float y, float radius, std::uint64_t id, Rgba color = {10, 20, 30, 255})
    {
        Particle p;
        p.pos = {x, y};
        p.vel = {0.0f, -1.0f};
        p.radius = radius;
        p.id = id;
        p.color = color;
        return p;
    }

    // Steps once with `particles` (at least 70 so no top-up happens unless asked).
    void step(std::vector<Particle>& particles, float w = 1920.0f, float h = 1080.0f)
    {
        step_particles(w, h, anim_time, next_id, particles, rings, &scripted_clock);
    }

    // Filler particles far apart and far below each other, so they never merge.
    static std::vector<Particle> spread(std::size_t count, std::uint64_t first_id)
    {
        std::vector<Particle> out;
        for (std::size_t i = 0; i < count; ++i) {
            // Neighbours lie at least 50 apart, while two discs of radius 3 merge only within 5.7
            // (0.95 of 6). Starting at y 5000 keeps them clear of the particles a test places
            // itself.
            out.push_back(at(100.0f + 20.0f * static_cast<float>(i % 80), 5000.0f + 50.0f * static_cast<float>(i), 3.0f,
                             first_id + i));
        }
        return out;
    }

    float anim_time = 0.0f;
    std::uint64_t next_id = 1000;
    std::vector<MergeRing> rings;
};

TEST(ClockRandom, FollowsTheLinearCongruentialStepOfTheClock)
{
    // The first value makes the difference 0, so v is 1 and the result is just above 0. The second
    // gives 100 x 6364136223846793005 + 1, which wraps modulo 2^64 to 9224323878554545557, or
    // about 0.50005 after the division.
    for (const std::uint64_t ticks : {116444736000000000ULL, 116444736000000001ULL, 133'500'000'000'123'456ULL}) {
        g_ticks = ticks;
        g_tick_step = 0;
        const std::uint64_t v = (ticks - 116444736000000000ULL) * 100ULL * 6364136223846793005ULL + 1ULL;
        const auto expected = static_cast<float>(static_cast<long double>(v) / 18446744073709551616.0L);
        const float got = clock_random(&scripted_clock);
        EXPECT_EQ(got, expected) << "ticks " << ticks;
        EXPECT_GE(got, 0.0f);
        // 1.0 itself is allowed: a v close to 2^64 rounds up to 1.0f when narrowed to float.
        EXPECT_LE(got, 1.0f);
        EXPECT_EQ(clock_random(&scripted_clock), got) << "two readings in one tick agree";
    }
}

TEST_F(ParticleStep, SpawnTakesItsReadingsInOrderAndStaysInRange)
{
    std::uint64_t counter = 7;
    for (int i = 0; i < 500; ++i) {
        const Particle p = spawn_particle(1920.0f, 1080.0f, i % 2 == 0, counter, &scripted_clock);
        EXPECT_EQ(p.id, static_cast<std::uint64_t>(7 + i));
        EXPECT_TRUE(p.radius == 3.0f || p.radius == 5.0f || p.radius == 6.0f || p.radius == 8.0f) << p.radius;
        EXPECT_GE(p.pos.x, 50.0f);
        EXPECT_LE(p.pos.x, 1870.0f);
        if (i % 2 == 0) {
            EXPECT_GE(p.pos.y, 50.0f);
            EXPECT_LE(p.pos.y, 1030.0f);
        } else {
            EXPECT_EQ(p.pos.y, 1100.0f) << "outside particles enter 20 points below the bottom";
        }
        EXPECT_GE(p.vel.x, -1.2f);
        EXPECT_LE(p.vel.x, 1.2f);
        EXPECT_GE(p.vel.y, -1.8f);
        EXPECT_LE(p.vel.y, -0.6f);
        EXPECT_EQ(p.color.a, 255);
        EXPECT_GE(p.phase, 0.0f);
        EXPECT_LE(p.phase, 6.28f);
    }
    EXPECT_EQ(counter, 507u);
}

TEST_F(ParticleStep, ReadingsInOneTickGiveAGreyParticle)
{
    // With the clock frozen, each colour channel is drawn from the same reading, so the three come
    // out equal.
    g_tick_step = 0;
    std::uint64_t counter = 0;
    const Particle p = spawn_particle(1920.0f, 1080.0f, true, counter, &scripted_clock);
    EXPECT_EQ(p.color.r, p.color.g);
    EXPECT_EQ(p.color.g, p.color.b);
}

TEST_F(ParticleStep, SamePositionMergeKeepsTheEarlierParticle)
{
    auto particles = spread(70, 100);
    particles.insert(particles.begin(), at(500.0f, 500.0f, 3.0f, 1, {255, 10, 0, 255}));
    // The larger disc is second in the vector, so the survivor's id shows that order decides, not
    // size.
    particles.insert(particles.begin() + 1, at(500.0f, 500.0f, 8.0f, 2, {0, 11, 255, 255}));
    particles[0].phase = 1.5f;
    step(particles);
    ASSERT_EQ(particles.size(), 71u);
    const Particle& survivor = particles[0];
    EXPECT_EQ(survivor.id, 1u);
    EXPECT_EQ(survivor.phase, 1.5f);
    // The areas add up: sqrt(3 x 3 + 8 x 8) = sqrt(73) = 8.544.
    EXPECT_NEAR(survivor.radius, 8.544f, 0.0005f);
    EXPECT_EQ(survivor.color, (Rgba{127, 10, 127, 255})) << "the mean rounds down";
    EXPECT_EQ(particles[1].id, 100u) << "later particles move up in order";
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].particle_id, 1u);
    EXPECT_FLOAT_EQ(rings[0].radius, survivor.radius + 2.0f);
    EXPECT_FLOAT_EQ(rings[0].alpha, 0.95f) << "a ring fades already in the frame of its merge";
}

// Two discs of radius 5 merge when their centres are closer than 9.5 (0.95 of the
// sum), whichever way one lies from the other: along an axis as across.
TEST_F(ParticleStep, MergesExactlyWithinTheReachInEveryDirection)
{
    struct Case {
        float distance;
        float along_x; // the direction, a unit vector
        float along_y;
        bool merges;
    };
    // The 0.01 on either side of 9.5 is far more than the rounding of a float near 500 (about
    // 0.00003). The oblique cases rule out a test made axis by axis: 9.51 along -0.6, 0.8 is 5.7
    // across and 7.6 down, each below 9.5, and still must not merge.
    const Case cases[] = {{9.49f, 1.0f, 0.0f, true},  {9.51f, 1.0f, 0.0f, false}, {9.49f, 0.0f, -1.0f, true},
                          {9.51f, 0.0f, -1.0f, false}, {9.49f, 0.6f, 0.8f, true},  {9.51f, -0.6f, 0.8f, false},
                          {9.49f, 0.8f, -0.6f, true},  {3.0f, 0.6f, 0.8f, true},   {40.0f, 1.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " along " << c.along_x << ", " << c.along_y);
        // The fixture's rings outlive one pass of the loop; a ring from the previous case would
        // still be fading and spoil the count.
        rings.clear();
        auto particles = spread(70, 100);
        particles.insert(particles.begin(), at(500.0f, 500.0f, 5.0f, 1));
        particles.insert(particles.begin() + 1,
                         at(500.0f + c.distance * c.along_x, 500.0f + c.distance * c.along_y, 5.0f, 2));
        step(particles);
        EXPECT_EQ(particles.size(), c.merges ? 71u : 72u);
        EXPECT_EQ(rings.size(), c.merges ? 1u : 0u);
    }
}

TEST_F(ParticleStep, MergedRadiusIsCappedAt120)
{
    auto particles = spread(70, 100);
    particles.insert(particles.begin(), at(900.0f, 500.0f, 100.0f, 1));
    particles.insert(particles.begin() + 1, at(910.0f, 500.0f, 100.0f, 2));
    step(particles);
    // Without the cap the radius would be sqrt(100 x 100 + 100 x 100) = 141.4. The centres are 10
    // apart, well within the reach of 190.
    EXPECT_EQ(particles[0].radius, 120.0f);
}

TEST_F(ParticleStep, OnlyTheFirstOverlappingPairMergesInAFrame)
{
    auto particles = spread(70, 100);
    // Two pairs overlap at once, 1 with 3 and 2 with 4, each 1 apart with a reach of 15.2. Only
    // the pair of the earliest particle merges, so 74 particles become 73.
    particles.insert(particles.begin(), {at(300.0f, 300.0f, 8.0f, 1), at(700.0f, 300.0f, 8.0f, 2),
                                         at(300.0f, 301.0f, 8.0f, 3), at(700.0f, 301.0f, 8.0f, 4)});
    step(particles);
    EXPECT_EQ(particles.size(), 73u);
    EXPECT_EQ(rings.size(), 1u);
    EXPECT_EQ(particles[0].id, 1u);
    EXPECT_EQ(particles[1].id, 2u);
    EXPECT_EQ(particles[2].id, 4u) << "particle 3 merged into particle 1";
}

TEST_F(ParticleStep, TopUpOnlyAt69OrFewer)
{
    auto seventy = spread(70, 0);
    step(seventy);
    EXPECT_EQ(seventy.size(), 70u);
    EXPECT_EQ(next_id, 1000u);

    auto sixty_nine = spread(69, 0);
    step(sixty_nine);
    ASSERT_EQ(sixty_nine.size(), 70u);
    EXPECT_EQ(sixty_nine.back().id, 1000u);
    EXPECT_EQ(next_id, 1001u);
}

TEST_F(ParticleStep, RingsArePaintedNineteenFramesWithFallingAlpha)
{
    auto particles = spread(70, 100);
    particles.insert(particles.begin(), {at(300.0f, 300.0f, 8.0f, 1), at(300.0f, 300.0f, 8.0f, 2)});
    std::vector<float> painted;
    // 25 frames run past the ring's end. Alpha is 0.95 in the first and loses 0.05 in each that
    // follows, so the 19th shows 0.05 and the 20th has nothing left to paint.
    for (int frame = 0; frame < 25; ++frame) {
        step(particles);
        for (const MergeRing& ring : rings) {
            if (ring.particle_id == 1) {
                painted.push_back(ring.alpha);
            }
        }
    }
    ASSERT_EQ(painted.size(), 19u);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        EXPECT_NEAR(painted[i], 0.95f - 0.05f * static_cast<float>(i), 1e-5f);
        EXPECT_GT(painted[i], 0.0f);
    }
}

TEST_F(ParticleStep, OutOfBoundsParticleFlipsEveryFrameAndReentersBelow)
{
    auto particles = spread(70, 100);
    Particle far = at(1500.0f, 500.0f, 5.0f, 1);
    far.vel = {1.0f, -1.0f};
    particles.insert(particles.begin(), far);
    // At x 1500 the particle is outside an 800 wide window on both steps. Its speed is reversed on
    // each of them, not turned towards the window, so it goes from 1 to -1 and back to 1.
    step(particles, 800.0f, 600.0f);
    EXPECT_EQ(particles[0].vel.x, -1.0f);
    step(particles, 800.0f, 600.0f);
    EXPECT_EQ(particles[0].vel.x, 1.0f);

    // With radius 5, a particle at -5.5 is wholly above the top edge. It comes back at 600 + 20 =
    // 620, with x between 50 and 800 - 50 = 750.
    particles[0].pos = {400.0f, -5.5f};
    particles[0].vel = {0.0f, -1.0f};
    step(particles, 800.0f, 600.0f);
    EXPECT_EQ(particles[0].pos.y, 620.0f);
    EXPECT_GE(particles[0].pos.x, 50.0f);
    EXPECT_LE(particles[0].pos.x, 750.0f);
    EXPECT_EQ(particles[0].vel.y, -1.0f) << "re-entry keeps the velocity";
}

TEST_F(ParticleStep, InvariantsHoldOverManyFrames)
{
    std::vector<Particle> particles;
    std::uint64_t counter = 0;
    for (int i = 0; i < 100; ++i) {
        particles.push_back(spawn_particle(1920.0f, 1080.0f, true, counter, &scripted_clock));
    }
    next_id = counter;
    for (int frame = 0; frame < 3000; ++frame) {
        step(particles, frame < 1500 ? 1920.0f : 900.0f, frame < 1500 ? 1080.0f : 500.0f);
        ASSERT_GE(particles.size(), 69u);
        // At most one merge a frame, and 19 painted frames for a ring, keep the rings to 19. The
        // same single merge explains the 69 above: it can take one particle from 70.
        ASSERT_LE(rings.size(), 19u);
        std::set<std::uint64_t> ids;
        for (const Particle& p : particles) {
            ASSERT_TRUE(ids.insert(p.id).second) << "duplicate id " << p.id;
            ASSERT_LE(p.radius, 120.0f);
        }
        for (const MergeRing& r : rings) {
            ASSERT_GT(r.alpha, 0.0f);
        }
    }
    EXPECT_NEAR(anim_time, 3000 * 0.016f, 0.01f);
}

TEST(Colours, ScaleAndRingRulesGiveTheListedValues)
{
    EXPECT_EQ(scale_color({255, 255, 255, 255}, 0.4f), (Rgba{102, 102, 102, 102}));
    // 255 x 0.9 = 229.5 goes up to 230 and 128 x 0.9 = 115.2 goes down to 115; alpha is scaled
    // like the colours.
    EXPECT_EQ(scale_color({255, 0, 128, 255}, 0.9f), (Rgba{230, 0, 115, 230}));
    // A ring's alpha after n frames, as the step computes it.
    const auto faded = [](int frames) {
        float alpha = 1.0f;
        for (int i = 0; i < frames; ++i) {
            alpha -= 0.05f;
        }
        return alpha;
    };
    EXPECT_EQ(ring_color(faded(1)), (Rgba{249, 249, 249, 242}));
    EXPECT_EQ(ring_color(faded(10)), (Rgba{187, 187, 187, 127}));
    // The alpha byte is cut, not rounded: 0.05 x 255 = 12.75 gives 12. The grey fits the sRGB
    // curve applied to that byte: 12 / 255 = 0.047 encodes to about 0.240, which is 61.
    EXPECT_EQ(ring_color(faded(19)), (Rgba{61, 61, 61, 12}));
    EXPECT_EQ(ring_color(130.0f / 255.0f), (Rgba{189, 189, 189, 130}));
    EXPECT_EQ(ring_color(0.0f), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(ring_color(1.5f), (Rgba{255, 255, 255, 255}));
}

TEST(CreditLine, SizeSwingsBetween32And3Point2)
{
    EXPECT_EQ(credit_size(0.0f), 32.0f);
    // The size follows 32 x |cos(3t)| with a floor of a tenth. At pi / 6 the cosine is 0, so the
    // floor gives 3.2 and an exact comparison holds.
    EXPECT_EQ(credit_size(static_cast<float>(std::numbers::pi / 6.0)), 3.2f);
    EXPECT_NEAR(credit_size(0.1f), 32.0f * std::fabs(std::cos(0.3f)), 1e-4f);
}

} // namespace
} // namespace kestrune

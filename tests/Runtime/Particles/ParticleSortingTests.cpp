/*
 * Tests the order in which particles are drawn and the per-particle values that go with them.
 * ParticleSortKey turns a float into an integer key, SortParticles reorders the particle arrays
 * and the render arrays in place, and EvaluateRenderAttributes fills a range of colours, sizes and
 * sheet frames from a system's modules. Each test particle carries its original index in its size,
 * so a test can tell after sorting where every particle came from.
 */
#include "Runtime/Particles/ParticleSorting.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Particles of lifetime 10 at depths z and the given ages; each particle's size and colour name it.
ParticleArrays SortableParticles(const std::vector<std::pair<float, float>>& depthsAndAges)
{
    ParticleArrays particles;
    particles.SetParticleCount(depthsAndAges.size());
    for (size_t i = 0; i < depthsAndAges.size(); ++i)
    {
        particles.position[i] = Vector3f(1.0f, 2.0f, depthsAndAges[i].first);
        particles.velocity[i] = Vector3f(0, 0, 0);
        particles.stepVelocity[i] = Vector3f(0, 0, 0);
        particles.rotation[i] = 0.0f;
        particles.startLifetime[i] = 10.0f;
        particles.remainingLifetime[i] = 10.0f - depthsAndAges[i].second;
        // Size is the reliable name: a float holds these indices exactly, while the colour byte
        // below wraps after 255 and repeats in the larger runs.
        particles.size[i] = static_cast<float>(i);
        particles.color[i] = ColorRGBA32(static_cast<uint8_t>(i), 0, 0, 255);
        particles.seed[i] = static_cast<uint32_t>(i);
    }
    return particles;
}
}

TEST(ParticleSortingTest, KeysSaturateAtTheIntRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Keys are the value times 40000. 53687 gives 2147480000, just inside the int range, and 53688
    // gives 2147520000, which is clamped. A float cannot hold 2147480000 exactly (its steps are
    // 128 wide there), so the product needs more precision than that. NaN has no place in the
    // order and gets 0.
    const struct
    {
        float value;
        int32_t key;
    } cases[] = {{0.5f, 20000},
                 {-0.5f, -20000},
                 {53687.0f, 2147480000},
                 {53688.0f, std::numeric_limits<int32_t>::max()},
                 {100000.0f, std::numeric_limits<int32_t>::max()},
                 {-100000.0f, std::numeric_limits<int32_t>::min()},
                 {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
                 {nan, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParticleSortKey(c.value), c.key) << c.value;
}

TEST(ParticleSortingTest, ByDepthFarthestFirstAndByAgeWithTheirAttributes)
{
    // (depth, age): view space looks down -z, so the most negative z is the farthest.
    const std::vector<std::pair<float, float>> setup = {{-2, 3}, {-9, 1}, {-1, 5}, {-5, 0.5f}, {-7, 4}};
    Matrix4x4f view;
    view.SetIdentity();
    // Mode 0 leaves the order alone, 1 puts the farthest first, 2 the youngest and 3 the oldest.
    // In mode 2 the ages 0.5, 1, 3, 4, 5 give the indices 3, 1, 0, 4, 2.
    const struct
    {
        int mode;
        std::vector<float> order; // original indices in draw order
    } cases[] = {{0, {0, 1, 2, 3, 4}}, {1, {1, 4, 3, 0, 2}}, {2, {3, 1, 0, 4, 2}}, {3, {2, 4, 0, 1, 3}}};
    for (const auto& c : cases)
    {
        ParticleArrays particles = SortableParticles(setup);
        // The render arrays are copies, apart from the particles' own, so the checks below show
        // that both sets were moved by the same permutation.
        std::vector<ColorRGBA32> colors(particles.color.begin(), particles.color.end());
        std::vector<float> sizes(particles.size.begin(), particles.size.end());
        std::vector<float> sheet = {0, 10, 20, 30, 40};
        // This holds bare pointers into the vectors above, which must stay alive and unresized
        // during the sort.
        ParticleRenderArrays attributes;
        attributes.color = colors.data();
        attributes.size = sizes.data();
        attributes.sheet = sheet.data();
        SortParticles(particles, c.mode, view, attributes);
        for (size_t i = 0; i < c.order.size(); ++i)
        {
            EXPECT_EQ(particles.size[i], c.order[i]) << "mode " << c.mode << " slot " << i;
            EXPECT_EQ(particles.position[i].z, setup[static_cast<size_t>(c.order[i])].first);
            EXPECT_EQ(sizes[i], c.order[i]);
            EXPECT_EQ(colors[i].r, static_cast<uint8_t>(c.order[i]));
            EXPECT_EQ(sheet[i], 10.0f * c.order[i]);
        }
    }

    // The depth is taken along the view's third row without its translation: a view turned half around
    // y reverses the order, and a far translation changes nothing.
    ParticleArrays turned = SortableParticles(setup);
    Matrix4x4f halfTurn;
    halfTurn.SetIdentity();
    halfTurn.m_Data[0] = -1.0f;
    halfTurn.m_Data[10] = -1.0f;
    // Were the translation counted, every depth would be near 1e6, past the 53687 where keys
    // saturate, and all five particles would tie.
    halfTurn.m_Data[14] = 1e6f;
    SortParticles(turned, 1, halfTurn, ParticleRenderArrays());
    const float reversed[] = {2, 0, 3, 4, 1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(turned.size[i], reversed[i]);
}

TEST(ParticleSortingTest, ManyParticlesBeyondTheStackArrayAndEqualKeys)
{
    for (size_t count : {248u, 249u, 5000u})
    {
        std::vector<std::pair<float, float>> setup(count);
        for (size_t i = 0; i < count; ++i)
            setup[i] = {-static_cast<float>((i * 7919) % 1000) * 0.001f, static_cast<float>(i % 3)};
        ParticleArrays particles = SortableParticles(setup);
        Matrix4x4f view;
        view.SetIdentity();
        SortParticles(particles, 1, view, ParticleRenderArrays());
        std::vector<bool> seen(count, false);
        for (size_t i = 0; i < count; ++i)
        {
            const size_t original = static_cast<size_t>(particles.size[i]);
            // This also guards the index into seen. With count slots, each below count and none
            // repeated, the result is a full permutation.
            ASSERT_LT(original, count);
            EXPECT_FALSE(seen[original]) << "every particle once";
            seen[original] = true;
            EXPECT_EQ(particles.position[i].z, setup[original].first);
            // Keys are compared, not raw depths, since depths closer than 1/40000 may share a key.
            // Ties may come out in any order.
            if (i > 0)
                EXPECT_LE(ParticleSortKey(particles.position[i - 1].z), ParticleSortKey(particles.position[i].z));
        }
    }
}

TEST_F(ParticleSystemTest, RenderAttributesFromTheModulesAndTheSheetOfAnEarlierSystem)
{
    ParticleSystem& withSheet = MakeSystem();
    withSheet.colorModule.enabled = true;
    withSheet.colorModule.gradient.minMaxState = kMinMaxGradientSingleColor;
    withSheet.colorModule.gradient.maxColor = ColorRGBA32(255, 0, 255, 255);
    withSheet.uvModule.enabled = true;
    withSheet.uvModule.tilesX = 4;
    withSheet.uvModule.tilesY = 2;
    withSheet.uvModule.frameOverTime.scalar = 0.5f;
    ParticleSystem& plain = MakeSystem();

    ParticleArrays particles = SortableParticles({{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    ParticleRenderAttributes attributes(4);
    plain.EvaluateRenderAttributes(particles, attributes, 0, 1);
    EXPECT_TRUE(attributes.sheet.empty()) << "no sheet module yet";
    // The range is half open, so this fills particles 1 and 2 only, though the sheet array is made
    // for all four.
    withSheet.EvaluateRenderAttributes(particles, attributes, 1, 3);
    ASSERT_EQ(attributes.sheet.size(), 4u);
    EXPECT_EQ(attributes.sheet[0], 0.0f) << "made on first use, zero before the range";
    EXPECT_NEAR(attributes.sheet[1], 0.5f, 1e-6f);
    EXPECT_EQ(attributes.color[1], ColorRGBA32(1, 0, 0, 255)) << "the colour module multiplies";
    EXPECT_EQ(attributes.size[2], 2.0f);
    // A leftover value is planted here to show that the next call overwrites it.
    attributes.sheet[3] = 9.0f;
    plain.EvaluateRenderAttributes(particles, attributes, 3, 4);
    EXPECT_EQ(attributes.sheet[3], 0.0f) << "a system without a sheet zeroes its range";
    EXPECT_EQ(attributes.color[3], ColorRGBA32(3, 0, 0, 255));
    // A range past the arrays is cut to them.
    plain.EvaluateRenderAttributes(particles, attributes, 2, 100);
    EXPECT_EQ(attributes.size[3], 3.0f);
}

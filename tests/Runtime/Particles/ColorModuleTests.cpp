/*
 * Checks how the colour modules tint particles by age, by a per-particle random factor and by
 * speed, and how the helpers for seeds, speed ranges and space changes behave. The colour tests
 * build particle arrays, let Evaluate multiply a separate colour buffer in place, and compare the
 * resulting bytes exactly. The particles are only read, so one set can serve several calls.
 */
#include "Runtime/Particles/ColorModules.h"
#include "Runtime/Particles/ParticleModuleOperations.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Ages are fractions of a fixed 2 second lifetime: age 0.5 leaves 1 second, and age 1.5 leaves -1,
// a particle past its end. Seeds count up from 100, which keeps random results repeatable and
// different per particle.
ParticleArrays MakeParticles(std::initializer_list<float> ages, float speed = 0.0f)
{
    ParticleArrays particles;
    particles.SetParticleCount(ages.size());
    size_t i = 0;
    for (float age : ages)
    {
        particles.startLifetime[i] = 2.0f;
        particles.remainingLifetime[i] = 2.0f - 2.0f * age;
        particles.velocity[i] = Vector3f(speed, 0.0f, 0.0f);
        particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.seed[i] = static_cast<uint32_t>(100 + i);
        ++i;
    }
    return particles;
}

}

TEST(ColorModuleTest, MultipliesRenderColoursByAge)
{
    ColorModule module;
    module.gradient.minMaxState = kMinMaxGradientSingleGradient;
    module.gradient.maxGradient = particletest::RedToBlue();
    // The third particle is older than its lifetime and must still get the gradient's last colour,
    // so the age has to be held at 1.
    const ParticleArrays particles = MakeParticles({0.0f, 0.5f, 1.5f});
    std::vector<ColorRGBA32> colors(3, ColorRGBA32(255, 255, 255, 255));
    module.Evaluate(particles, colors.data(), 0, 3);
    EXPECT_EQ(colors[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(127, 0, 127, 255));
    EXPECT_EQ(colors[2], ColorRGBA32(0, 0, 255, 255));

    // Only the given range changes; a single colour multiplies every channel.
    module.gradient.minMaxState = kMinMaxGradientSingleColor;
    module.gradient.maxColor = ColorRGBA32(128, 128, 128, 128);
    std::vector<ColorRGBA32> tinted(3, ColorRGBA32(200, 100, 50, 255));
    module.Evaluate(particles, tinted.data(), 1, 2);
    EXPECT_EQ(tinted[0], ColorRGBA32(200, 100, 50, 255));
    EXPECT_EQ(tinted[1], ColorRGBA32(100, 50, 25, 128));
}

TEST(ColorModuleTest, RandomColoursFollowTheParticleSeed)
{
    ColorModule module;
    module.gradient.minMaxState = kMinMaxGradientTwoColors;
    module.gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    module.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    const ParticleArrays particles = MakeParticles({0.2f, 0.2f});
    std::vector<ColorRGBA32> first(2, ColorRGBA32(255, 255, 255, 255)), second = first;
    module.Evaluate(particles, first.data(), 0, 2);
    module.Evaluate(particles, second.data(), 0, 2);
    EXPECT_EQ(first[0], second[0]); // the same factor every frame
    // Rebuilds the factor by hand: the particle's seed plus the module's offset starts a
    // generator, and its first byte is the blend. Another draw before that byte would change the
    // colours.
    ParticleRandom random(particles.seed[0] + ColorModule::kRandomSeedOffset);
    const int k = random.NextByte();
    EXPECT_EQ(first[0].r, MultiplyColor(ColorRGBA32(255, 255, 255, 255), LerpColorByte(module.gradient.minColor, module.gradient.maxColor, k)).r);
}

TEST(ColorBySpeedModuleTest, SpeedPicksTheGradientTime)
{
    ColorBySpeedModule module;
    module.gradient.minMaxState = kMinMaxGradientSingleGradient;
    module.gradient.maxGradient = particletest::RedToBlue();
    std::vector<ColorRGBA32> colors(1, ColorRGBA32(255, 255, 255, 255));
    // At age 0 a lookup by age would give red, so blue proves that the speed of 2 chose the
    // gradient's end.
    module.Evaluate(MakeParticles({0.0f}, 2.0f), colors.data(), 0, 1);
    EXPECT_EQ(colors[0], ColorRGBA32(0, 0, 255, 255));

    // A reversed range is repaired by pulling the minimum just below the maximum, which keeps some
    // width between them.
    module.range = Vector2f(2.0f, 1.0f);
    module.CheckConsistency();
    EXPECT_FLOAT_EQ(module.range.x, 0.999f);
}

TEST(ColorModuleTest, ModulesRoundTrip)
{
    ColorBySpeedModule module;
    module.enabled = true;
    module.range = Vector2f(1.0f, 5.0f);
    module.gradient.minMaxState = kMinMaxGradientTwoColors;
    module.gradient.maxColor = ColorRGBA32(9, 8, 7, 6);
    const std::vector<uint8_t> bytes = particletest::WriteToBytes(module);
    // 4 bytes for the enabled flag, 148 for the gradient and 8 for the two range floats make 160.
    EXPECT_EQ(bytes.size(), 4u + (2 * 68 + 12) + 8);
    ColorBySpeedModule copy;
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.range.y, 5.0f);
    EXPECT_EQ(copy.gradient.maxColor, module.gradient.maxColor);
}

TEST(ParticleModuleOperationsTest, SeedsRangesAndSpaces)
{
    const uint32_t first = GetFreshRandomSeed();
    EXPECT_EQ(GetFreshRandomSeed(), first + 1);

    // The range 2 to 6 gives scale 0.25 and offset -0.5. Speed 8 maps to 1.5, so the mapping
    // itself does not clamp.
    const SpeedScaleOffset mapping = SpeedRangeToScaleOffset(Vector2f(2.0f, 6.0f));
    EXPECT_FLOAT_EQ(4.0f * mapping.scale + mapping.offset, 0.5f);
    EXPECT_FLOAT_EQ(8.0f * mapping.scale + mapping.offset, 1.5f);

    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    localToWorld.Get(0, 3) = 5.0f;
    Matrix4x4f m;
    EXPECT_FALSE(GetSpaceChangeMatrix(m, true, true, localToWorld));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 2, 3)), Vector3f(1, 2, 3));
    // The flags say whether the source and the target space are local. World to local undoes the
    // shift of 5, taking x from 6 to 1; equal flags return false but still fill in an identity
    // matrix.
    EXPECT_TRUE(GetSpaceChangeMatrix(m, false, true, localToWorld));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(6, 0, 0)), Vector3f(1, 0, 0));
    Matrix4x4f back;
    EXPECT_TRUE(GetSpaceChangeMatrices(m, back, true, false, localToWorld));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(6, 0, 0));
    EXPECT_EQ(back.MultiplyPoint3(Vector3f(6, 0, 0)), Vector3f(1, 0, 0));
}

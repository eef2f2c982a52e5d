/*
 * Checks how the initial module gives new particles their starting values, applies gravity each
 * step and repairs loaded settings. ResetSeed sets the module's random stream from the settings,
 * and Start then draws from that stream for each new particle, so the seed must be reset first for
 * a repeatable result. GetGravity works out the acceleration once, and Update applies it to a
 * range of particles.
 */
#include "Runtime/Particles/InitialModule.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The module is taken by reference because starting particles advances its random stream. The
// emitter sits at x = 1, which is where the particles are expected to appear.
ParticleArrays StartParticles(InitialModule& module, const ParticleSystemSettings& settings, size_t count, float time = 0.0f)
{
    Matrix4x4f emitter;
    emitter.SetIdentity();
    emitter.Get(0, 3) = 1.0f;
    emitter.Get(2, 2) = 2.0f; // a scaled emitter gives a longer direction
    ParticleArrays particles;
    particles.SetParticleCount(count);
    module.Start(settings, particles, emitter, 0, time);
    return particles;
}
}

TEST(InitialModuleTest, StartFillsNewParticlesFromTheStream)
{
    InitialModule module;
    module.startLifetime.minMaxState = kMinMaxCurveTwoScalars;
    module.startLifetime.minCurve.m_Curve[0].value = 1.0f;
    module.startLifetime.maxCurve.m_Curve[0].value = 3.0f;
    module.startSize.minMaxState = kMinMaxCurveTwoScalars;
    module.startSize.minCurve.m_Curve[0].value = 10.0f;
    module.startSize.maxCurve.m_Curve[0].value = 30.0f;
    module.startColor.maxColor = ColorRGBA32(1, 2, 3, 4);
    ParticleSystemSettings settings;
    settings.randomSeed = 99;
    module.ResetSeed(settings);
    const ParticleArrays particles = StartParticles(module, settings, 3);

    // A second generator with the same seed mirrors the draws: one float shared by lifetime and
    // size, then one integer for the particle's seed. A float of 0.25 would give lifetime 1.5 and
    // size 15. An extra draw or a changed order in Start shifts the values that follow.
    ParticleRandom expected(99);
    for (size_t i = 0; i < 3; ++i)
    {
        const float g = expected.NextFloat();
        EXPECT_FLOAT_EQ(particles.startLifetime[i], 1.0f + 2.0f * g);
        EXPECT_EQ(particles.remainingLifetime[i], particles.startLifetime[i]);
        EXPECT_FLOAT_EQ(particles.size[i], 10.0f + 20.0f * g); // the same factor as the lifetime
        EXPECT_EQ(particles.seed[i], expected.Next());
        EXPECT_EQ(particles.position[i], Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(particles.velocity[i], Vector3f(0.0f, 0.0f, 2.0f));
        EXPECT_EQ(particles.color[i], ColorRGBA32(1, 2, 3, 4));
    }

    // The same seed replays the same particles; seed 0 takes a fresh one each reset.
    InitialModule again = module;
    // The copy carries a stream already advanced by three particles, so only this reset brings it
    // back to the beginning.
    again.ResetSeed(settings);
    const ParticleArrays replay = StartParticles(again, settings, 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(replay.seed[i], particles.seed[i]);
    settings.randomSeed = 0;
    InitialModule a, b;
    a.ResetSeed(settings);
    b.ResetSeed(settings);
    EXPECT_NE(a.random.x, b.random.x);
}

TEST(InitialModuleTest, UpdateAddsGravityAndClearsStepValues)
{
    InitialModule module;
    module.gravityModifier = 2.0f;
    ParticleSystemSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemRuntimeState state;
    ParticleArrays particles;
    // Rotation speed is an optional array and has to be enabled before the loop below writes to
    // it.
    particles.EnableRotationSpeed();
    particles.SetParticleCount(2);
    for (size_t i = 0; i < 2; ++i)
    {
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.stepVelocity[i] = Vector3f(1.0f, 1.0f, 1.0f);
        particles.rotationSpeed[i] = 3.0f;
    }
    const Vector3f gravity = module.GetGravity(settings, state, Vector3f(0.0f, -9.81f, 0.0f));
    module.Update(particles, 0, 1, 0.5f, gravity);
    // The modifier doubles gravity to -19.62, and half a second of that adds -9.81. The second
    // particle lies outside the range and keeps its values.
    EXPECT_FLOAT_EQ(particles.velocity[0].y, -9.81f);
    EXPECT_EQ(particles.velocity[1].y, 0.0f);
    EXPECT_EQ(particles.stepVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(particles.rotationSpeed[0], 0.0f);
    EXPECT_EQ(particles.rotationSpeed[1], 3.0f);

    // A change below 1e-4 in length adds nothing.
    module.Update(particles, 0, 1, 1e-6f, gravity);
    // The skipped change is about 2e-5, which is still larger than this comparison tolerates near
    // 9.81, so adding it would fail here.
    EXPECT_FLOAT_EQ(particles.velocity[0].y, -9.81f);

    // Local particles take gravity into the system's space.
    settings.moveWithTransform = true;
    state.localToWorld.SetIdentity();
    state.localToWorld.Get(0, 0) = 0.0f;
    state.localToWorld.Get(1, 1) = 0.0f;
    state.localToWorld.Get(0, 1) = -1.0f; // local y is world -x
    state.localToWorld.Get(1, 0) = 1.0f;
    // World down is -1 along local x under this rotation, and the modifier of 2 makes it -2.
    const Vector3f local = module.GetGravity(settings, state, Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(local.x, -2.0f, 1e-6f);
    EXPECT_NEAR(local.y, 0.0f, 1e-6f);
}

TEST(InitialModuleTest, LoadedValuesAreClamped)
{
    InitialModule module;
    // A module saved as disabled must still be enabled after loading and checking.
    module.enabled = false;
    module.startLifetime.scalar = 0.01f;
    module.startSize.scalar = -4.0f;
    module.maxNumParticles = -5;
    const std::vector<uint8_t> bytes = particletest::WriteToBytes(module);
    InitialModule copy;
    EXPECT_EQ(particletest::ReadFromBytes(copy, bytes), bytes.size());
    copy.CheckConsistency();
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.startLifetime.scalar, 0.05f);
    EXPECT_EQ(copy.startSize.scalar, 0.0f);
    EXPECT_EQ(copy.maxNumParticles, 0);
    // The first check raised the lifetime to its lower limit of 0.05; this one tests the upper
    // limit.
    copy.startLifetime.scalar = 1e9f;
    copy.CheckConsistency();
    EXPECT_EQ(copy.startLifetime.scalar, 100000.0f);
}

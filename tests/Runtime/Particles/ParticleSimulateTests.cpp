#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The largest and smallest age among the particles.
std::pair<float, float> AgeRange(ParticleSystem& system)
{
    const ParticleArrays& p = system.GetParticles();
    float lo = 1e30f, hi = -1e30f;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        const float age = p.startLifetime[i] - p.remainingLifetime[i];
        lo = std::min(lo, age);
        hi = std::max(hi, age);
    }
    return {lo, hi};
}
}

TEST_F(ParticleSystemTest, APrewarmedLoopingSystemStartsAsIfItHadRunOneLifetime)
{
    GameObject* owner = nullptr;
    ParticleSystem& system = MakeSystem(&owner);
    system.shapeModule.enabled = false;
    system.GetSettings().prewarm = true;
    system.initialModule.startLifetime.scalar = 2.0f;
    system.emissionModule.rate.scalar = 10.0f;
    owner->SetActive(true);
    ASSERT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.IsInActiveList());
    EXPECT_EQ(system.GetState().loopTime, 0.0f);
    // Ten a second over a two-second life: about twenty, of every age up to 2 s.
    EXPECT_GE(system.GetParticleCount(), 18u);
    EXPECT_LE(system.GetParticleCount(), 21u);
    const auto [youngest, oldest] = AgeRange(system);
    EXPECT_LT(youngest, 0.1f);
    EXPECT_GT(oldest, 1.8f);
    EXPECT_LE(oldest, 2.0f);
}

TEST_F(ParticleSystemTest, SimulatingANonLoopingSystemPastItsEndLeavesItEmpty)
{
    struct Case
    {
        float t;
        size_t minimum, maximum; // particles left
    };
    // Duration 1 at 20 a second, lifetime 1: 3 s on, all are dead; at 1.5 s those of the last half second live.
    for (const Case& c : {Case{3.0f, 0, 0}, Case{1.5f, 9, 11}})
    {
        ParticleSystem& system = MakePlayingSystem(20.0f, 1.0f);
        system.GetSettings().looping = false;
        system.GetSettings().lengthInSec = 1.0f;
        system.Simulate(c.t, true);
        EXPECT_GE(system.GetParticleCount(), c.minimum) << c.t;
        EXPECT_LE(system.GetParticleCount(), c.maximum) << c.t;
        EXPECT_FALSE(system.GetState().playing) << c.t;
        EXPECT_FALSE(system.IsInActiveList()) << c.t;
        // Born in the last half second of the duration: aged between 0.5 and 1.
        if (system.GetParticleCount() > 0)
        {
            EXPECT_GE(AgeRange(system).first, 0.5f - 0.03f);
            EXPECT_LE(AgeRange(system).second, 1.0f);
        }
    }
}

TEST_F(ParticleSystemTest, TheAnalyticPathMatchesStepping)
{
    // The same looping system simulated 7 s on the analytic path and stepped: the same particles, at
    // nearly the same places (stepping integrates gravity in steps).
    auto make = [this](bool analytic) -> ParticleSystem& {
        ParticleSystem& system = MakePlayingSystem(30.0f, 3.0f, 2.0f);
        system.GetSettings().randomSeed = 77;
        system.initialModule.gravityModifier = 0.5f;
        system.velocityModule.enabled = true;
        system.velocityModule.x.scalar = 1.0f;
        system.velocityModule.y.scalar = 0.0f;
        system.velocityModule.z.scalar = 0.0f;
        system.GetState().proceduralAllowed = analytic;
        return system;
    };
    ParticleSystem& analytic = make(true);
    ParticleSystem& stepped = make(false);
    analytic.Simulate(7.0f, true);
    stepped.Simulate(7.0f, true);
    EXPECT_FALSE(analytic.GetState().emissionRecords.Empty());
    EXPECT_TRUE(stepped.GetState().emissionRecords.Empty());
    ASSERT_NEAR(static_cast<double>(analytic.GetParticleCount()), static_cast<double>(stepped.GetParticleCount()), 2.0);
    // Records whose particles all died are gone: at most one lifetime of steps is kept.
    EXPECT_LE(analytic.GetState().emissionRecords.Size(), static_cast<size_t>(3.0f / 0.02f) + 2);
    Vector3f meanA(0, 0, 0), meanS(0, 0, 0);
    for (size_t i = 0; i < analytic.GetParticleCount(); ++i)
        meanA += analytic.GetParticles().position[i];
    for (size_t i = 0; i < stepped.GetParticleCount(); ++i)
        meanS += stepped.GetParticles().position[i];
    meanA = meanA / static_cast<float>(analytic.GetParticleCount());
    meanS = meanS / static_cast<float>(stepped.GetParticleCount());
    EXPECT_NEAR(meanA.x, meanS.x, 0.1f);
    EXPECT_NEAR(meanA.y, meanS.y, 0.1f);
    EXPECT_NEAR(meanA.z, meanS.z, 0.1f);
}

TEST_F(ParticleSystemTest, InvisibleAnalyticSystemsAreCulledAndCatchUpWhenSeen)
{
    ParticleSystem& system = MakePlayingSystem(10.0f, 2.0f);
    Frame(0.5f);
    ASSERT_GT(system.GetParticleCount(), 0u);
    system.OnBecameInvisible();
    EXPECT_TRUE(system.IsCulled());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsInActiveList());
    // Seen again, it holds what half a second of running gave.
    system.OnBecameVisible();
    EXPECT_FALSE(system.IsCulled());
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.IsInActiveList());
    EXPECT_GE(system.GetParticleCount(), 4u);
    EXPECT_LE(system.GetParticleCount(), 6u);
    // Play on a culled analytic system culls it again.
    system.OnBecameInvisible();
    system.Play();
    EXPECT_TRUE(system.IsCulled());
    EXPECT_FALSE(system.IsInActiveList());

    // A system that collides is never culled.
    ParticleSystem& colliding = MakePlayingSystem(10.0f, 2.0f);
    colliding.collisionModule.enabled = true;
    colliding.GetState().proceduralAllowed = colliding.CheckProcedural();
    Frame(0.5f);
    colliding.OnBecameInvisible();
    EXPECT_FALSE(colliding.IsCulled());
    EXPECT_GT(colliding.GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, SubEmitterChainsLengthenTheSimulateWindow)
{
    ParticleSystem& parent = MakePlayingSystem(0.0f, 1.0f);
    ParticleSystem& child = MakePlayingSystem(0.0f, 2.0f);
    ParticleSystem& grandchild = MakePlayingSystem(0.0f, 4.0f);
    parent.subModule.enabled = true;
    parent.subModule.emitters[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    parent.subModule.emitters[kSubEmitterBirth][1] = PPtr<ParticleSystem>(&parent); // itself: skipped
    child.subModule.enabled = true;
    child.subModule.emitters[kSubEmitterCollision][0] = PPtr<ParticleSystem>(&grandchild);
    grandchild.subModule.enabled = true;
    grandchild.subModule.emitters[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child); // a loop: not followed
    EXPECT_NEAR(parent.GetSubEmitterLifetime(1.0f), 1.0f + 2.0f + 4.0f, 1e-5f);
    EXPECT_EQ(grandchild.GetSubEmitterLifetime(0.0f), 2.0f);
    child.subModule.enabled = false;
    EXPECT_NEAR(parent.GetSubEmitterLifetime(1.0f), 1.0f + 2.0f + 4.0f, 1e-5f)
        << "a child's references count with its module off";

    // The live references by kind, birth first; a missing first reference lets the second move up.
    ParticleSystem* all[6];
    ASSERT_EQ(parent.subModule.GetAllEmitters(all), 2);
    EXPECT_EQ(all[0], &parent);
    EXPECT_EQ(all[1], &child);
    EXPECT_EQ(all[2], nullptr);
    ParticleSystem* births[2];
    EXPECT_EQ(parent.subModule.GetBirthEmitters(births), 1);
    EXPECT_EQ(births[0], &parent);
    EXPECT_EQ(parent.subModule.GetCollisionEmitters(births), 0);
    EXPECT_EQ(births[0], nullptr);
}

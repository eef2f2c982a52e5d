#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"

#include <algorithm>
#include <cmath>

TEST_F(ParticleSystemTest, FramesAreSimulatedInEqualStepsOfAtMostThirtyMilliseconds)
{
    struct Case
    {
        float speed, frame;
        float expectedLoopTime;
        float expectedAge; // age of the burst particle born at the end of the first step
    };
    const Case cases[] = {
        {1.0f, 0.1f, 0.1f, 0.075f},  // four steps of 0.025
        {1.0f, 0.02f, 0.02f, 0.0f},  // one step of 0.02
        {2.0f, 0.05f, 0.1f, 0.075f}, // speed scales the time
        {0.0f, 0.1f, 0.0f, -1.0f},   // stopped: no step at all
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakePlayingSystem(0.0f);
        system.GetSettings().speed = c.speed;
        system.emissionModule.m_BurstCount = 1;
        system.emissionModule.burstCounts[0] = 1;
        system.emissionModule.burstTimes[0] = 0.0f;
        system.Update(system.GetParticles(), false, false, 0, c.frame);
        EXPECT_NEAR(system.GetState().loopTime, c.expectedLoopTime, 1e-6f);
        EXPECT_NEAR(system.GetState().pendingTime, 0.0f, 1e-6f);
        if (c.expectedAge < 0.0f)
        {
            EXPECT_EQ(system.GetParticleCount(), 0u);
            continue;
        }
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const ParticleArrays& p = system.GetParticles();
        EXPECT_NEAR(p.startLifetime[0] - p.remainingLifetime[0], c.expectedAge, 1e-5f);
    }
}

TEST_F(ParticleSystemTest, StartDelayHoldsTheFirstSteps)
{
    GameObject* gameObject = nullptr;
    ParticleSystem& system = MakeSystem(&gameObject);
    system.GetSettings().startDelay = 1.0f;
    gameObject->SetActive(true);
    for (int frame = 0; frame < 4; ++frame)
    {
        system.Update(system.GetParticles(), false, false, 0, 0.25f);
        EXPECT_EQ(system.GetState().loopTime, 0.0f) << "frame " << frame;
    }
    system.Update(system.GetParticles(), false, false, 0, 0.25f);
    EXPECT_NEAR(system.GetState().loopTime, 0.25f, 1e-5f);
}

TEST_F(ParticleSystemTest, LoopingWrapsTheLoopTimeAndCountsLoops)
{
    ParticleSystem& system = MakePlayingSystem(0.0f);
    system.GetSettings().lengthInSec = 1.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        system.Update(system.GetParticles(), false, false, 0, 0.03f);
        EXPECT_LE(system.GetState().loopTime, 1.0f);
    }
    EXPECT_EQ(system.GetState().loopCount, 2);
    EXPECT_NEAR(system.GetState().loopTime, 3.0f - 2.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, EmissionIsCutAtTheMaximumParticles)
{
    ParticleSystem& system = MakePlayingSystem(0.0f);
    system.initialModule.maxNumParticles = 10;
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstCounts[0] = 30;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    EXPECT_EQ(system.GetParticleCount(), 10u);

    // A huge rate never grows the storage past the cap.
    system.emissionModule.rate.scalar = 1e30f;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    EXPECT_EQ(system.GetParticleCount(), 10u);
    EXPECT_LE(system.GetParticles().position.Capacity(), 10u);
}

TEST_F(ParticleSystemTest, EmissionCountsOverScriptedFramesIncludeBursts)
{
    ParticleSystem& system = MakePlayingSystem(10.0f, 100.0f);
    system.GetSettings().lengthInSec = 1.0f;
    system.emissionModule.m_BurstCount = 2;
    system.emissionModule.burstTimes[0] = 0.0f;
    system.emissionModule.burstCounts[0] = 5;
    system.emissionModule.burstTimes[1] = 0.5f;
    system.emissionModule.burstCounts[1] = 3;
    // Loop of 1 s: 10 continuous + 8 from bursts; the burst at 0 fires again after the wrap.
    uint64_t counts[4] = {};
    for (int frame = 0; frame < 44; ++frame)
    {
        system.Update(system.GetParticles(), false, false, 0, 0.025f);
        if (frame == 9)
            counts[0] = system.GetParticleCount();
        if (frame == 19)
            counts[1] = system.GetParticleCount();
        if (frame == 43)
            counts[2] = system.GetParticleCount();
    }
    EXPECT_EQ(counts[0], 5u + 2u);      // 0.25 s: the burst at 0 and 2.5 particles of rate
    EXPECT_EQ(counts[1], 5u + 3u + 5u); // 0.5 s: both bursts and 5 of rate
    // 1.1 s: one loop (10 of rate, 8 from bursts), the next loop's burst at 0 and 1 of rate; the float
    // loop time may hold the last particle of rate back.
    EXPECT_GE(counts[2], 23u);
    EXPECT_LE(counts[2], 24u);
}

TEST_F(ParticleSystemTest, ParticlesAgeAndDieAtTheEndOfTheirLifetime)
{
    ParticleSystem& system = MakePlayingSystem(0.0f, 0.5f, 2.0f);
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstCounts[0] = 4;
    system.initialModule.gravityModifier = 0.0f;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    ASSERT_EQ(system.GetParticleCount(), 4u);
    system.Update(system.GetParticles(), false, false, 0, 0.2f);
    const ParticleArrays& p = system.GetParticles();
    // Start speed 2 along the emitter's forward axis.
    EXPECT_NEAR(p.position[0].z, 2.0f * 0.2f, 1e-4f);
    EXPECT_NEAR(p.remainingLifetime[0], 0.3f, 1e-4f);
    system.Update(system.GetParticles(), false, false, 0, 0.35f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, GravityAcceleratesParticles)
{
    ParticleSystem& system = MakePlayingSystem(0.0f);
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstCounts[0] = 1;
    system.initialModule.gravityModifier = 1.0f;
    ParticleSystem::BeginUpdateAllWithDeltaTime(0.03f, nullptr);
    ParticleSystem::EndUpdateAll();
    ASSERT_EQ(system.GetParticleCount(), 1u);
    Frame(0.3f);
    // The physics module's gravity over the time simulated (a step's worth may stay pending when the
    // float steps fall short of the frame).
    const float simulated = 0.3f - system.GetState().pendingTime;
    EXPECT_GT(simulated, 0.25f);
    EXPECT_NEAR(system.GetParticles().velocity[0].y, -9.81f * simulated, 1e-3f);
    EXPECT_EQ(system.GetParticles().velocity[0].x, 0.0f);

    // Without a physics module there is no gravity to follow.
    const ScopedModuleInterface<IPhysics> noPhysics(GetIPhysics, SetIPhysics, nullptr);
    const float before = system.GetParticles().velocity[0].y;
    Frame(0.1f);
    EXPECT_EQ(system.GetParticles().velocity[0].y, before);
}

TEST_F(ParticleSystemTest, MovingWorldSpaceEmitterLeavesATrail)
{
    GameObject* gameObject = nullptr;
    ParticleSystem& system = MakeSystem(&gameObject);
    system.shapeModule.enabled = false;
    system.GetSettings().moveWithTransform = false;
    system.initialModule.startSpeed.scalar = 0.0f;
    system.initialModule.gravityModifier = 0.0f;
    system.emissionModule.rate.scalar = 1000.0f;
    gameObject->SetActive(true);
    Transform& transform = *gameObject->GetTransform();

    Frame(0.01f);
    system.Clear(false);
    transform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Frame(0.1f);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_GE(p.GetParticleCount(), 90u);
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        lo = std::min(lo, p.position[i].x);
        hi = std::max(hi, p.position[i].x);
    }
    // Spread over the frame's travel from 0 to 1, not a clump at the new position.
    EXPECT_LT(lo, 0.1f);
    EXPECT_GT(hi, 0.9f);
    EXPECT_LE(hi, 1.0f + 1e-4f);
    EXPECT_GE(lo, -1e-4f);
}

TEST_F(ParticleSystemTest, BoundsSpanTheParticlesWithASizeMargin)
{
    ParticleSystem& system = MakePlayingSystem(0.0f, 5.0f, 1.0f);
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstCounts[0] = 1;
    system.initialModule.startSize.scalar = 2.0f;
    system.initialModule.gravityModifier = 0.0f;
    // Off the analytic path the box spans the particles (on it the settings predict it, below).
    system.GetState().proceduralAllowed = false;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    system.Update(system.GetParticles(), false, false, 0, 1.0f);
    const float z = system.GetParticles().position[0].z;
    EXPECT_NEAR(system.GetState().boundsMax.z, z + 1.42f, 1e-4f);
    EXPECT_NEAR(system.GetState().boundsMin.x, -1.42f, 1e-4f);
    system.Clear(true);
    EXPECT_EQ(system.GetState().boundsMax.z, 0.0f);
}

TEST_F(ParticleSystemTest, AnalyticBoundsArePredictedFromTheSettings)
{
    struct Case
    {
        const char* what;
        bool velocity, force;
        float gravity; // gravity in particle space along y
        Vector3f lo, hi; // before the size margin of 0.71
    };
    // Lifetime 2, start speed 3 along z: the box reaches z = 6. Velocity (1, 0, 0) adds 2 along x, a
    // force of 0.5 along x adds 0.5 * 2^2 / 2 = 1 (its double integral over the life), gravity -2 along y
    // drops 4.
    const Case cases[] = {
        {"emission only", false, false, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 6)},
        {"with gravity", false, false, -2.0f, Vector3f(0, -4, 0), Vector3f(0, 0, 6)},
        {"with velocity", true, false, 0.0f, Vector3f(0, 0, 0), Vector3f(2, 0, 6)},
        {"with velocity and force", true, true, 0.0f, Vector3f(0, 0, 0), Vector3f(3, 0, 6)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakePlayingSystem(0.0f, 2.0f, 3.0f);
        system.emissionModule.m_BurstCount = 1;
        system.emissionModule.burstCounts[0] = 1;
        system.initialModule.startSize.scalar = 1.0f;
        system.velocityModule.enabled = c.velocity;
        system.velocityModule.x.scalar = 1.0f;
        system.velocityModule.y.scalar = 0.0f;
        system.velocityModule.z.scalar = 0.0f;
        system.forceModule.enabled = c.force;
        system.forceModule.x.scalar = 0.5f;
        system.forceModule.y.scalar = 0.0f;
        system.forceModule.z.scalar = 0.0f;
        system.GetState().gravity = Vector3f(0.0f, c.gravity, 0.0f);
        ASSERT_TRUE(system.IsProcedural()) << c.what;
        system.Update(system.GetParticles(), false, false, 0, 0.02f);
        ASSERT_EQ(system.GetParticleCount(), 1u) << c.what;
        const Vector3f m(0.71f, 0.71f, 0.71f);
        for (int axis = 0; axis < 3; ++axis)
        {
            // The segmented integrals run on to 1.01 of the life: a little room above.
            EXPECT_NEAR(system.GetState().boundsMin[axis], (c.lo - m)[axis], 1e-3f) << c.what << " axis " << axis;
            EXPECT_GE(system.GetState().boundsMax[axis], (c.hi + m)[axis] - 1e-3f) << c.what << " axis " << axis;
            EXPECT_LE(system.GetState().boundsMax[axis], (c.hi + m)[axis] + 0.05f) << c.what << " axis " << axis;
        }
    }
}

// A run on fixed steps (simulating a window at once) takes every step however many there are; only the
// per-frame update stops after its bounded number of steps.
TEST_F(ParticleSystemTest, AFixedStepRunTakesEveryStepOfItsWindow)
{
    ParticleSystem& system = MakePlayingSystem(10.0f);
    ASSERT_FLOAT_EQ(system.GetSettings().lengthInSec, 5.0f);
    system.Update(system.GetParticles(), true, false, 0, 300.0f);  // 15000 steps of 0.02 s
    EXPECT_LT(system.GetState().pendingTime, 0.02f);
    EXPECT_NEAR(float(system.GetState().loopCount), 60.0f, 1.0f) << "300 s of a 5 s loop";
}

// Emission resizes the storage to min(cap, count + emitted): particles beyond a lowered cap are cut.
TEST_F(ParticleSystemTest, EmissionCutsTheParticlesBeyondALoweredCap)
{
    ParticleSystem& system = MakePlayingSystem(100.0f);
    system.Update(system.GetParticles(), false, false, 0, 0.1f);
    ASSERT_GE(system.GetParticleCount(), 8u);
    system.initialModule.maxNumParticles = 4;
    system.Update(system.GetParticles(), false, false, 0, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 4u);
}

TEST_F(ParticleSystemTest, AHugeSpeedEndsTheUpdateAfterABoundedNumberOfSteps)
{
    ParticleSystem& system = MakePlayingSystem(10.0f);
    system.GetSettings().speed = 1e30f;
    system.Update(system.GetParticles(), false, false, 0, 0.1f);
    EXPECT_EQ(system.GetState().pendingTime, 0.0f);
    EXPECT_LE(system.GetState().loopCount, 10000 * 0.03f / 5.0f + 1.0f);
    system.GetSettings().speed = 1.0f;
    system.Update(system.GetParticles(), false, false, 0, 0.1f);
    EXPECT_NEAR(system.GetState().pendingTime, 0.0f, 1e-6f);
}

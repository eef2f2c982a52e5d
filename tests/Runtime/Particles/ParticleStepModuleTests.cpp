/*
 * Steps particle systems through the simulation and checks what the step modules leave behind:
 * wind samples, sub-emissions caused by hits and deaths, and the combined effect of velocity,
 * force, clamp and rotation. BurstOnce gives the systems an exact number of particles, so the
 * expected counts can be worked out by hand. Some tests run whole frames through Frame. The others
 * call PrepareUpdate, Update and FinishUpdate themselves, in that order, because they look at
 * state that exists only between those calls or need a set number of steps.
 */
#include "Runtime/Camera/Wind/WindZone.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
class ParticleWindTest : public ParticleSystemTest
{
protected:
    void AddTestClasses() override
    {
        ParticleSystemTest::AddTestClasses();
        WindZone::AddToClassRegistry();
    }

    // The scale is not just decoration: its z part ends up in the sampled direction. A scale of
    // (1, 1, 2) gives the direction (0, 0, 2), which is not a unit vector, so it also doubles the
    // push on a particle.
    WindZone& MakeZone(const Vector3f& scale)
    {
        GameObject* gameObject = Produce<GameObject>();
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        AddComponentWithScriptClass(*gameObject, WindZone::kClassID);
        gameObject->GetTransform()->SetLocalScale(scale);
        gameObject->Activate();
        auto& zone = *static_cast<WindZone*>(gameObject->FindComponentOfExactClass(WindZone::kClassID));
        zone.SetWindPulseMagnitude(0.5f);
        zone.SetWindMain(2.0f);
        return zone;
    }
};

// A system emitting one burst of count particles at rest at its position.
ParticleSystem& BurstOnce(ParticleSystem& system, uint16_t count)
{
    // Only slot 0 is written, so a second call on the same system replaces the burst instead of
    // adding another.
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstTimes[0] = 0.0f;
    system.emissionModule.burstCounts[0] = count;
    return system;
}
}

TEST_F(ParticleWindTest, ExternalForcesSampleTheZonesOfTheFrame)
{
    MakeZone(Vector3f(1.0f, 1.0f, 2.0f));
    ParticleSystem& system = BurstOnce(MakePlayingSystem(0.0f, 10.0f), 1);
    system.externalForcesModule.enabled = true;
    system.externalForcesModule.multiplier = 0.5f;
    // The samples are taken here and are emptied again by FinishUpdate, so they can only be
    // checked in between. The strength works out as 2 * (0.4995 + 1) = 2.999.
    system.PrepareUpdate(false, 0.02f);
    // Without a time manager the time since the level load is 0: the pulse is its magnitude * 0.999.
    const DynamicArray<WindZoneSample>& samples = system.GetState().windZoneSamples;
    ASSERT_EQ(samples.Size(), 1u);
    EXPECT_EQ(samples[0].direction, Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_NEAR(samples[0].strength, 2.0f * (0.5f * 0.999f + 1.0f), 1e-5f);
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    system.FinishUpdate();
    EXPECT_TRUE(system.GetState().windZoneSamples.Empty());
    // The particle was born at the end of the step: it has felt no wind yet. The next step pushes it
    // along z by strength * multiplier * |direction| * dt.
    system.PrepareUpdate(false, 0.02f);
    const float before = system.GetParticles().velocity[0].z;
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    system.FinishUpdate();
    // In numbers: 2.999 * 0.5 * 2 * 0.02 = 0.05998.
    EXPECT_NEAR(system.GetParticles().velocity[0].z - before, 2.0f * (0.5f * 0.999f + 1.0f) * 0.5f * 2.0f * 0.02f, 1e-5f);
}

TEST_F(ParticleSystemTest, CollisionSubEmittersStartAtTheHitAfterTheJobs)
{
    ParticleSystem& child = BurstOnce(MakePlayingSystem(0.0f, 10.0f), 4);
    // Both systems simulate in world space, so the positions read at the end compare directly with
    // the ground plane at y = 0 and the parent's x of 2.
    child.GetSettings().moveWithTransform = false;
    ParticleSystem& parent = BurstOnce(MakePlayingSystem(0.0f, 10.0f), 1);
    parent.GetSettings().moveWithTransform = false;
    parent.initialModule.gravityModifier = 1.0f;
    parent.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(2.0f, 0.3f, 0.0f));
    GameObject* ground = Produce<GameObject>();
    AddComponentWithScriptClass(*ground, Transform::kClassID);
    parent.collisionModule.enabled = true;
    parent.collisionModule.planes[0] = ground->GetTransform();
    parent.subModule.enabled = true;
    parent.subModule.emitters[kSubEmitterCollision][0] = PPtr<ParticleSystem>(&child);
    int frame = 0;
    // Stops in the first frame that gives the child particles, so they are examined close to their
    // place of birth. The limit of 40 frames, 0.8 seconds, ends the test if no hit ever comes.
    for (; frame < 40 && child.GetParticleCount() == 0; ++frame)
        Frame(0.02f);
    ASSERT_EQ(child.GetParticleCount(), 4u) << "after " << frame << " frames";
    EXPECT_EQ(parent.GetParticleCount(), 1u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The child's own object is never moved, so x = 2 can only come from the hit. A y near 0
        // rules out the parent's start height of 0.3.
        EXPECT_NEAR(child.GetParticles().position[i].x, 2.0f, 1e-4f);
        EXPECT_NEAR(child.GetParticles().position[i].y, 0.0f, 0.05f);
    }
}

TEST_F(ParticleSystemTest, SubEmissionsBeyondTheQueueAreDroppedSilently)
{
    ParticleSystem& child = BurstOnce(MakePlayingSystem(0.0f, 10.0f), 1);
    // Both particle limits lie well above 1500, so the queue alone decides how many sub-emissions
    // get through.
    child.initialModule.maxNumParticles = 5000;
    ParticleSystem& parent = BurstOnce(MakePlayingSystem(0.0f, 0.01f), 1500);
    parent.initialModule.maxNumParticles = 5000;
    parent.subModule.enabled = true;
    parent.subModule.emitters[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    ConsoleCapture reports;
    Frame(0.02f); // born
    Frame(0.02f); // all 1500 die in one update; the queue takes 1024
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    EXPECT_EQ(child.GetParticleCount(), 1024u);
    EXPECT_EQ(parent.GetState().droppedSubEmits, 476u);
    EXPECT_TRUE(reports.Reports().empty()) << "a full queue drops without a report";

    // The counter adds up over restarts: each round drops 1500 - 1024 = 476, and Play does not
    // reset it, so two rounds give 952.
    BurstOnce(parent, 1500);
    parent.Play();
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(parent.GetState().droppedSubEmits, 952u);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(ParticleSystemTest, EveryStepModuleRunsInTheStepLoop)
{
    // Velocity over the lifetime up, a force down, clamped: all three change the motion of one particle.
    ParticleSystem& system = BurstOnce(MakePlayingSystem(0.0f, 10.0f), 1);
    system.velocityModule.enabled = true;
    system.velocityModule.x.scalar = 0.0f;
    system.velocityModule.y.scalar = 1.0f;
    system.velocityModule.z.scalar = 0.0f;
    system.forceModule.enabled = true;
    // A force of 50 adds 50 * 0.02 = 1 unit a second in each step. Ten steps would reach 10
    // without the clamp, so the speed of 2 checked below shows the clamp at work.
    system.forceModule.x.scalar = 50.0f;
    system.forceModule.y.scalar = 0.0f;
    system.forceModule.z.scalar = 0.0f;
    system.clampVelocityModule.enabled = true;
    system.clampVelocityModule.magnitude.scalar = 2.0f;
    system.rotationModule.enabled = true;
    system.rotationModule.curve.scalar = 3.0f;
    system.PrepareUpdate(false, 0.02f);
    system.Update(system.GetParticles(), false, false, 0, 0.02f);
    system.FinishUpdate();
    // The first step only gives birth to the particle. Its rotation is read here as the base, so
    // that exactly the ten steps below count: 3 * 10 * 0.02 = 0.6.
    const float startRotation = system.GetParticles().rotation[0];
    for (int frame = 0; frame < 10; ++frame)
    {
        system.PrepareUpdate(false, 0.02f);
        system.Update(system.GetParticles(), false, false, 0, 0.02f);
        system.FinishUpdate();
    }
    const ParticleArrays& p = system.GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 1u);
    // The total velocity is held at speed 2; the step velocity is the velocity module's (0, 1, 0).
    EXPECT_NEAR(Magnitude(p.velocity[0] + p.stepVelocity[0]), 2.0f, 1e-4f);
    EXPECT_EQ(p.stepVelocity[0], Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(p.rotation[0] - startRotation, 3.0f * 0.2f, 1e-4f);
    EXPECT_GT(p.position[0].x, 0.0f);
    EXPECT_GT(p.position[0].y, 0.0f);
}

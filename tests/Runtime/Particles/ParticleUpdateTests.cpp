/*
 * Tests the per-frame update across the systems in the shared active list: when a system stops and
 * leaves it, how raycasts are divided, how sub-emitters get their particles, and whether worker
 * threads change the result. A frame is a begin call followed by an end call, and particles born
 * from a parent's death are in the child once the end call returns. Since the list is shared,
 * tests that build several sets of systems take each set out of it before the next.
 */
#include "Runtime/Core/Threads/JobScheduler.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"

#include <memory>
#include <vector>

TEST_F(ParticleSystemTest, NonLoopingSystemStopsEmittingAndLeavesTheListAfterItsLastParticle)
{
    ParticleSystem& system = MakePlayingSystem(20.0f, 0.5f);
    system.GetSettings().looping = false;
    system.GetSettings().lengthInSec = 2.0f;
    int frames = 0;
    // 21 frames of 0.1 s reach 2.1 s, just past the length of 2 s. The loop time must stop at
    // exactly 2, while particles born in the last half second are still alive and keep the system
    // in the list.
    for (; frames < 21; ++frames)
        Frame(0.1f);
    EXPECT_TRUE(system.GetState().emissionStopped);
    EXPECT_EQ(system.GetState().loopTime, 2.0f);
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.IsInActiveList());
    // The limit of 100 frames makes a system that never empties fail the checks below instead of
    // hanging the test.
    while (system.GetParticleCount() > 0 && frames < 100)
    {
        Frame(0.1f);
        ++frames;
    }
    EXPECT_FALSE(system.IsInActiveList());
    EXPECT_FALSE(system.GetState().playing);
    // The last particles die within one lifetime of the end.
    EXPECT_LE(frames, 27);
}

TEST_F(ParticleSystemTest, PausedFramesRunNoUpdate)
{
    ParticleSystem& system = MakePlayingSystem(100.0f);
    // At 100 per second this step is worth only 0.005 particles, so a zero count alone would not
    // show that the frame was skipped. The pending time shows it: the step is not saved up for a
    // later frame either.
    Frame(0.00005f);
    EXPECT_EQ(system.GetState().pendingTime, 0.0f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, RaycastBudgetIsSharedBetweenMediumQualityColliders)
{
    struct Case
    {
        uint64_t countA, countB;
        int32_t budgetA, budgetB;
    };
    // The budget is 256. With 200 and 300 particles each system gets half, 128. With 50 and 300
    // the first needs only 50 and the rest, 256 - 50 = 206, goes to the second. With 0 and 20
    // nobody gets more rays than it has particles.
    const Case cases[] = {{200, 300, 128, 128}, {50, 300, 50, 206}, {0, 20, 0, 20}};
    for (const Case& c : cases)
    {
        ParticleSystem& a = MakePlayingSystem(0.0f);
        ParticleSystem& b = MakePlayingSystem(0.0f);
        for (ParticleSystem* system : {&a, &b})
        {
            system->collisionModule.enabled = true;
            system->collisionModule.type = kCollisionTypeWorld;
            system->collisionModule.quality = 1;
        }
        a.GetParticles().SetParticleCount(c.countA);
        b.GetParticles().SetParticleCount(c.countB);
        ParticleSystem::DistributeRaycastBudget(256);
        EXPECT_EQ(a.m_RayBudget, c.budgetA);
        EXPECT_EQ(b.m_RayBudget, c.budgetB);
        a.GetParticles().SetParticleCount(0);
        b.GetParticles().SetParticleCount(0);
        // The systems of this case must leave the list, or they would take part in the division of
        // the next one.
        a.RemoveFromActiveList();
        b.RemoveFromActiveList();
    }
}

TEST_F(ParticleSystemTest, HighQualityCollidersRaycastEveryParticleAndLowQualityOnEveryFifthFrame)
{
    ParticleSystem& high = MakePlayingSystem(0.0f);
    ParticleSystem& low = MakePlayingSystem(0.0f);
    // The quality of the first system stays at its default, which is the high one here; only the
    // second is changed below.
    for (ParticleSystem* system : {&high, &low})
    {
        system->collisionModule.enabled = true;
        system->collisionModule.type = kCollisionTypeWorld;
        system->GetParticles().SetParticleCount(40);
    }
    low.collisionModule.quality = 2;
    std::vector<int> lowFrames;
    for (int frame = 0; frame < 15; ++frame)
    {
        // The budget of 4 is far below the 40 particles, which shows that the high quality system
        // is not limited by it.
        ParticleSystem::DistributeRaycastBudget(4);
        EXPECT_EQ(high.m_RayBudget, 40);
        if (low.m_RayBudget > 0)
            lowFrames.push_back(frame);
    }
    // Frames are counted from 0, so the fifth, tenth and fifteenth calls are the ones that give
    // rays to the low quality system.
    EXPECT_EQ(lowFrames, (std::vector<int>{4, 9, 14}));
    high.GetParticles().SetParticleCount(0);
    low.GetParticles().SetParticleCount(0);
}

TEST_F(ParticleSystemTest, DeactivatedGameObjectLeavesTheListAtTheNextFrameAndTheMovedSystemStillUpdates)
{
    GameObject* firstObject = nullptr;
    ParticleSystem& first = MakeSystem(&firstObject);
    first.shapeModule.enabled = false;
    firstObject->SetActive(true);
    ParticleSystem& second = MakePlayingSystem(0.0f);
    ASSERT_EQ(ParticleSystem::GetActiveList().size(), 2u);
    // Inactive without its deactivation being told (as when a parent's state changes under it).
    firstObject->SetActive(false);
    // Deactivating has already taken the system out of the list, so it is put back by hand to
    // reach the state of an inactive object that is still listed.
    first.AddToActiveList();
    Frame(0.1f);
    EXPECT_FALSE(first.IsInActiveList());
    // The other system must be stepped exactly once although an entry is dropped in the same
    // frame: skipped it would stand at 0, stepped twice at 0.2.
    EXPECT_NEAR(second.GetState().loopTime, 0.1f, 1e-5f);
}

TEST_F(ParticleSystemTest, DeathSubEmittersReceiveTheirBurstsAfterTheJobs)
{
    ParticleSystem& child = MakePlayingSystem(0.0f, 10.0f);
    child.emissionModule.m_BurstCount = 1;
    child.emissionModule.burstCounts[0] = 30;
    ParticleSystem& child2 = MakePlayingSystem(0.0f, 10.0f);
    child2.emissionModule.m_BurstCount = 1;
    child2.emissionModule.burstCounts[0] = 5;
    // The parent's two particles live 0.05 s, so they survive the first frame of 0.02 s and die in
    // the second, at 0.08 s. The children's particles live 10 s, so none is lost before counting.
    ParticleSystem& parent = MakePlayingSystem(0.0f, 0.05f, 1.0f);
    parent.emissionModule.m_BurstCount = 1;
    parent.emissionModule.burstCounts[0] = 2;
    parent.subModule.enabled = true;
    parent.subModule.emitters[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    parent.subModule.emitters[kSubEmitterDeath][1] = PPtr<ParticleSystem>(&child2);

    Frame(0.02f);
    ASSERT_EQ(parent.GetParticleCount(), 2u);
    EXPECT_TRUE(child.GetState().drivenAsSubEmitter);
    EXPECT_TRUE(child.GetState().emissionStopped);
    // The children no longer emit by themselves.
    EXPECT_EQ(child.GetParticleCount(), 0u);
    // Each of the two deaths triggers the full burst of each child: 2 * 30 = 60 and 2 * 5 = 10.
    Frame(0.06f);
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    EXPECT_EQ(child.GetParticleCount(), 60u);
    EXPECT_EQ(child2.GetParticleCount(), 10u);
    EXPECT_TRUE(child.GetState().playing);
    EXPECT_TRUE(child.IsInActiveList());
}

TEST_F(ParticleSystemTest, SubEmissionIsHandedOverAtOnceOutsideJobs)
{
    ParticleSystem& child = MakePlayingSystem(0.0f, 10.0f);
    child.emissionModule.m_BurstCount = 1;
    child.emissionModule.burstCounts[0] = 3;
    SubEmitterSnapshot snapshot;
    snapshot.emission = child.emissionModule;
    snapshot.system = &child;
    ParticleArrays particles;
    particles.SetParticleCount(1);
    particles.position[0] = Vector3f(1.0f, 2.0f, 3.0f);
    // With no velocity, motion cannot shift the place of emission, and the new particles are
    // expected at the parent's own height of 2.
    particles.velocity[0] = particles.stepVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    EmissionState emission;
    // With the state left at its defaults the particles go straight into the child's incoming
    // arrays, without waiting for an update.
    EXPECT_EQ(EmitSubParticles(emission, snapshot, settings, state, particles, kSubEmitterDeath, 0, 0, 0.0f, 0.0001f, 1.0f),
              3u);
    EXPECT_EQ(child.GetIncomingParticles().GetParticleCount(), 3u);
    EXPECT_EQ(child.GetIncomingParticles().position[0].y, 2.0f);

    // A deferred update queues events up to the queue's capacity and drops the rest.
    state.deferSubEmits = true;
    state.subEmitEventCapacity = 1;
    state.subEmitEvents.Reserve(1);
    EmitSubParticles(emission, snapshot, settings, state, particles, kSubEmitterDeath, 0, 0, 0.0f, 0.0001f, 1.0f);
    EmitSubParticles(emission, snapshot, settings, state, particles, kSubEmitterDeath, 0, 0, 0.0f, 0.0001f, 1.0f);
    ASSERT_EQ(state.subEmitEvents.Size(), 1u);
    EXPECT_EQ(state.subEmitEvents[0].count, 3);
    EXPECT_EQ(state.subEmitEvents[0].kind, kSubEmitterDeath);
    // Still the 3 from the direct call: a queued event leaves the child untouched, and the second
    // event was dropped because the capacity is 1.
    EXPECT_EQ(child.GetIncomingParticles().GetParticleCount(), 3u);
}

TEST_F(ParticleSystemTest, UpdatesOnWorkersMatchUpdatesOnTheMainThread)
{
    constexpr int kSystems = 12;
    // Identical sets of systems with fixed seeds, run one set at a time: each set's results.
    auto run = [this](JobScheduler* scheduler) {
        std::vector<GameObject*> owners;
        for (int i = 0; i < kSystems; ++i)
        {
            GameObject* owner = nullptr;
            ParticleSystem& system = MakeSystem(&owner);
            // Each system has its own fixed seed and rate, from 50 to 160 per second, so both runs
            // build the same 12 systems and a mix-up between two of them would change the results.
            system.GetSettings().randomSeed = static_cast<uint32_t>(i + 1);
            system.emissionModule.rate.scalar = 50.0f + 10.0f * static_cast<float>(i);
            system.subModule.enabled = i % 3 == 0 && i > 0;
            owners.push_back(owner);
        }
        for (GameObject* owner : owners)
            owner->SetActive(true);
        for (int frame = 0; frame < 20; ++frame)
        {
            ParticleSystem::BeginUpdateAllWithDeltaTime(0.05f, scheduler);
            ParticleSystem::EndUpdateAll();
        }
        std::vector<float> results;
        for (GameObject* owner : owners)
        {
            auto& system = *static_cast<ParticleSystem*>(owner->FindComponentOfExactClass(ParticleSystem::kClassID));
            results.push_back(static_cast<float>(system.GetParticleCount()));
            for (size_t p = 0; p < system.GetParticleCount(); ++p)
                results.push_back(system.GetParticles().position[p].x + system.GetParticles().position[p].z);
            // Deactivation takes the system out of the active list, so the second run updates only
            // its own set.
            owner->SetActive(false);
        }
        return results;
    };
    const std::vector<float> serial = run(nullptr);
    JobScheduler scheduler(3, JobScheduler::kGroupCount);
    const std::vector<float> parallel = run(&scheduler);
    // The floats are compared for exact equality, which holds only if no result depends on the
    // thread or on the order in which systems finish.
    EXPECT_EQ(serial, parallel);
    // 20 frames of 0.05 s make 1 s, enough for well over 10 values per system, so two empty runs
    // cannot pass as equal.
    EXPECT_GT(serial.size(), static_cast<size_t>(kSystems) * 10u);
    EXPECT_TRUE(ParticleSystem::GetActiveList().empty());
}

TEST_F(ParticleSystemTest, BirthSubEmittersEmitAlongEachParticlesLifeFromTheirStartDelay)
{
    struct Case
    {
        float childDelay;
        uint64_t minimum, maximum;
    };
    // Two parent particles of lifetime 2 s, a child rate of 50 per second: about 100 per parent particle
    // over 1 s; a start delay beyond the parents' life gives nothing.
    const Case cases[] = {{0.0f, 90, 101}, {0.5f, 40, 51}, {3.0f, 0, 0}};
    for (const Case& c : cases)
    {
        ParticleSystem& child = MakePlayingSystem(50.0f, 10.0f);
        child.GetSettings().startDelay = c.childDelay;
        ParticleSystem& parent = MakePlayingSystem(0.0f, 2.0f);
        parent.emissionModule.m_BurstCount = 1;
        parent.emissionModule.burstCounts[0] = 2;
        parent.subModule.enabled = true;
        parent.subModule.emitters[kSubEmitterBirth][1] = PPtr<ParticleSystem>(&child);
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.1f);
        // Only the second birth slot is filled, and one accumulator is expected: the count follows
        // the emitters in use, not the slot number.
        EXPECT_EQ(parent.GetParticles().birthAccumulatorCount, 1);
        EXPECT_GE(child.GetParticleCount(), c.minimum) << c.childDelay;
        EXPECT_LE(child.GetParticleCount(), c.maximum) << c.childDelay;
        // Both objects are switched off so that neither system is still updated during the next
        // case.
        parent.GetGameObjectPtr()->SetActive(false);
        child.GetGameObjectPtr()->SetActive(false);
    }
}

/*
 * Checks how particles respond to collisions with planes and with a raycast world, and how the
 * hits become messages. The module tests build particle arrays by hand, call
 * CollisionModule::Update and compare positions and velocities with worked-out results; for the
 * world type, a fake floor is installed as the raycast interface and answers the module's batches.
 * Ray budget and cursor live in the runtime state, while the plane cache lives in the module, so
 * both must be kept between updates for caching to work. The message tests go one step further:
 * Update records events in the particles' store, and SendAllCollisionMessages later turns them
 * into calls on the game objects.
 */
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Particles/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
// Particles of lifetime 4 (1 left... of 4) at the given positions and velocities.
ParticleArrays MakeCollidingParticles(std::initializer_list<std::pair<Vector3f, Vector3f>> particles)
{
    // Fills in the arrays that these tests rely on. Step velocity is zero, so motion comes from
    // the velocity alone. 3 of 4 units of lifetime remain, which lets an energy loss of 1 kill a
    // particle while 0.5 leaves it alive.
    ParticleArrays storage;
    storage.SetParticleCount(particles.size());
    size_t i = 0;
    for (const auto& [position, velocity] : particles)
    {
        storage.position[i] = position;
        storage.velocity[i] = velocity;
        storage.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        storage.rotation[i] = 0.0f;
        storage.size[i] = 1.0f;
        storage.startLifetime[i] = 4.0f;
        storage.remainingLifetime[i] = 3.0f;
        storage.seed[i] = static_cast<uint32_t>(i + 1);
        ++i;
    }
    return storage;
}

// A tolerance of 0 demands exact equality, which callers use to show that a particle was not
// touched.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The ground plane y = 0 for the planes type.
void AddGround(ParticleSystemRuntimeState& state)
{
    // Normal up and distance 0: a point's height above this plane is simply its y.
    state.collisionPlanes.PushBack(CollisionPlane{Vector3f(0.0f, 1.0f, 0.0f), 0.0f});
}

// A world of one floor at y = 0: segments that cross it hit it. The collider of a hit is chosen by the
// side of x the hit lies on; a hit with exactly zero movement along y is reported too, so that a
// parallel ray's plane reaches the response.
class FloorRaycaster : public IRaycast
{
public:
    // Hits are packed at the front of results and the return value says how many there are; rays
    // that miss take no slot. The layer mask and the static flag are recorded for the tests but do
    // not filter anything.
    int BatchRaycast(const RaycastEntry* entries, int count, BatchRaycastResult* results, uint32_t layerMask,
                     bool staticOnly) override
    {
        ++batches;
        rays += count;
        lastStaticOnly = staticOnly;
        lastLayerMask = layerMask;
        int found = 0;
        for (int k = 0; k < count; ++k)
        {
            const Vector3f& a = entries[k].start;
            const Vector3f& b = entries[k].end;
            Vector3f point;
            // Must come before the crossing test, which refuses rays with equal heights because t
            // would divide by zero.
            if (reportParallel && a.y == b.y)
                point = a;
            else if (a.y >= 0.0f && b.y <= 0.0f && a.y != b.y)
            {
                // The fraction of the segment above the floor: from y = 0.1 to y = -0.1 it is 0.1
                // / 0.2 = 0.5, halfway.
                const float t = a.y / (a.y - b.y);
                point = a + (b - a) * t;
            }
            else
                continue;
            BatchRaycastResult& result = results[found++];
            // Since misses are left out, a result's position says nothing about its ray. The
            // copied user value is what leads the caller back to it.
            result.entryIndex = entries[k].userValue;
            result.hit.point = point;
            result.hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            result.hit.colliderInstanceID = point.x < 0.0f ? leftCollider : rightCollider;
            result.hit.bodyInstanceID = point.x < 0.0f ? leftBody : rightBody;
        }
        return found;
    }

    int batches = 0;
    int rays = 0;
    bool lastStaticOnly = false;
    uint32_t lastLayerMask = 0;
    bool reportParallel = false;
    int leftCollider = 11, leftBody = 11, rightCollider = 22, rightBody = 22;
};
}

// The particle is moved back along its old velocity to the contact, then forward for the same
// 0.055 with the new one. Bounce scales the part of the velocity along the normal, dampen then
// scales all of it. With bounce 1 and dampen 0.5, the contact is (-0.055, 0.01) and the new
// velocity (0.5, 1), so it ends at (-0.055 + 0.0275, 0.01 + 0.055) = (-0.0275, 0.065).
TEST(CollisionModuleTest, PlaneBouncesFollowBounceAndDampen)
{
    struct Case
    {
        float bounce, dampen;
        Vector3f position, velocity; // afterwards
    };
    // A particle 0.1 below the ground moving (1, -2, 0); contact 0.01 above the plane at t = -0.055.
    const Case cases[] = {
        {1.0f, 0.0f, Vector3f(0.0f, 0.12f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f)},
        {0.0f, 0.0f, Vector3f(0.0f, 0.01f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
        {2.0f, 0.0f, Vector3f(0.0f, 0.23f, 0.0f), Vector3f(1.0f, 4.0f, 0.0f)},
        {1.0f, 0.5f, Vector3f(-0.0275f, 0.065f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        CollisionModule module;
        module.enabled = true;
        module.bounce = c.bounce;
        module.dampen = c.dampen;
        ParticleSystemSettings settings;
        ParticleSystemRuntimeState state;
        AddGround(state);
        ParticleArrays particles = MakeCollidingParticles({{Vector3f(0.0f, -0.1f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f)}});
        module.Update(settings, state, particles, 0, 0.02f);
        const std::string what = "bounce " + std::to_string(c.bounce) + " dampen " + std::to_string(c.dampen);
        ASSERT_EQ(particles.GetParticleCount(), 1u) << what;
        ExpectNear(particles.position[0], c.position, 1e-5f, what);
        ExpectNear(particles.velocity[0], c.velocity, 1e-5f, what);
    }
}

TEST(CollisionModuleTest, PlaneContactsAndMisses)
{
    struct Case
    {
        const char* what;
        Vector3f position, velocity;
        bool bounced;
    };
    // Contact depends on the distance to the plane and not on the direction of travel: at height
    // 0.005 the particle is inside the 0.01 radius although it moves up. Movement along the plane
    // has no speed towards it to divide by, so that case must be skipped even half a unit below
    // the ground.
    const Case cases[] = {
        {"within the radius, moving away: still moved and bounced", Vector3f(0.0f, 0.005f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), true},
        {"above the radius", Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), false},
        {"moving along the plane", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases)
    {
        CollisionModule module;
        ParticleSystemSettings settings;
        ParticleSystemRuntimeState state;
        AddGround(state);
        ParticleArrays particles = MakeCollidingParticles({{c.position, c.velocity}});
        module.Update(settings, state, particles, 0, 0.02f);
        // A changed y velocity is taken as the sign of a bounce. The finite check catches a
        // division by zero in the parallel case.
        EXPECT_EQ(particles.velocity[0].y != c.velocity.y, c.bounced) << c.what;
        EXPECT_TRUE(std::isfinite(particles.position[0].y)) << c.what;
    }
    // The first plane that the particle touches counts, in plane order.
    CollisionModule module;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    state.collisionPlanes.PushBack(CollisionPlane{Vector3f(1.0f, 0.0f, 0.0f), 0.0f}); // x = 0, facing +x
    AddGround(state);
    // The particle is 0.1 behind both planes and heading into both. Only x is turned round, since
    // the search stops at the first plane; a second response in the same update would give (1, 1,
    // 0).
    ParticleArrays particles = MakeCollidingParticles({{Vector3f(-0.1f, -0.1f, 0.0f), Vector3f(-1.0f, -1.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.02f);
    ExpectNear(particles.velocity[0], Vector3f(1.0f, -1.0f, 0.0f), 1e-5f, "first plane only");
}

TEST(CollisionModuleTest, HitsKillTooSlowOrExhaustedParticlesAndFireSubEmitters)
{
    struct Case
    {
        const char* what;
        float minKillSpeed, energyLoss, bounce;
        size_t survivors;
    };
    // Two particles hit the ground: one leaving at speed 1 (bounce 0 keeps only (1, 0, 0)), and one
    // still above the plane that does not collide.
    const Case cases[] = {
        {"kill speed 0 kills nothing", 0.0f, 0.0f, 0.0f, 2},
        {"slower than the kill speed", 3.0f, 0.0f, 0.0f, 1},
        {"faster than the kill speed", 1.5f, 0.0f, 1.0f, 2},
        {"energy loss 1", 0.0f, 1.0f, 1.0f, 1},
        {"energy loss 0.5 leaves a life", 0.0f, 0.5f, 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        CollisionModule module;
        module.minKillSpeed = c.minKillSpeed;
        module.energyLossOnCollision = c.energyLoss;
        module.bounce = c.bounce;
        ParticleSystemSettings settings;
        ParticleSystemRuntimeState state;
        AddGround(state);
        // Death and collision children: each fires one burst of 10 at time 0, queued as for a job.
        for (int kind : {kSubEmitterCollision, kSubEmitterDeath})
        {
            SubEmitterSnapshot snapshot;
            snapshot.emission.m_BurstCount = 1;
            snapshot.emission.burstTimes[0] = 0.0f;
            snapshot.emission.burstCounts[0] = 10;
            // Without a steady rate the burst is the sole source of particles, so an event's count
            // is exactly 10.
            snapshot.emission.rate.scalar = 0.0f;
            state.SubEmittersOfKind(kind).push_back(snapshot);
        }
        // Deferred emission puts the events in the state's queue, where the test can count them.
        // Room for 8 is ample for the two events that a case can produce.
        state.deferSubEmits = true;
        state.subEmitEventCapacity = 8;
        state.subEmitEvents.Reserve(8);
        ParticleArrays particles = MakeCollidingParticles(
            {{Vector3f(0.0f, -0.1f, 0.0f), Vector3f(1.0f, -2.0f, 0.0f)}, {Vector3f(5.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)}});
        module.Update(settings, state, particles, 0, 0.02f);
        EXPECT_EQ(particles.GetParticleCount(), c.survivors) << c.what;
        int collisions = 0, deaths = 0;
        for (const SubEmitEvent& event : state.subEmitEvents)
        {
            EXPECT_EQ(event.count, 10) << c.what;
            collisions += event.kind == kSubEmitterCollision;
            deaths += event.kind == kSubEmitterDeath;
        }
        // The hit fires the collision children even when it also kills the particle, so a fatal
        // hit yields one event of each kind.
        EXPECT_EQ(collisions, 1) << c.what;
        EXPECT_EQ(deaths, c.survivors == 2 ? 0 : 1) << c.what;
        // The particle that did not collide is the one left when the other died.
        if (c.survivors == 1)
            EXPECT_EQ(particles.position[0].x, 5.0f) << c.what;
    }
}

// The world type derives the ray from the particle's state: it ends at the current position and
// starts where the velocity would have put it one step earlier, here -0.1 + 2 * 0.1 = 0.1.
TEST(CollisionModuleTest, WorldHitsBounceOffTheRaycastPlane)
{
    FloorRaycaster floor;
    ScopedModuleInterface<IRaycast> installed{GetRaycastInterface, SetRaycastInterface, &floor};
    CollisionModule module;
    module.type = kCollisionTypeWorld;
    module.collidesWith = 0x5u;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    // One ray per particle, so neither has to rely on the plane cache. The budget is spent on
    // misses as well and ends at 0.
    state.rayBudget = 2;
    // A particle that crossed the floor during the step (from y 0.1 to -0.1) and one that stays above.
    ParticleArrays particles = MakeCollidingParticles(
        {{Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)}, {Vector3f(3.0f, 2.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.1f);
    EXPECT_EQ(floor.rays, 2);
    EXPECT_FALSE(floor.lastStaticOnly); // quality 0: dynamic colliders too
    EXPECT_EQ(floor.lastLayerMask, 0x5u);
    // The numbers fit a contact 0.00001 above the floor with 0.10001 of travel sent back up. The
    // 0.01 radius of the plane type plays no part; it would give 0.12.
    ExpectNear(particles.position[0], Vector3f(0.0f, 0.10002f, 0.0f), 1e-5f, "mirrored about the contact");
    ExpectNear(particles.velocity[0], Vector3f(0.0f, 2.0f, 0.0f), 1e-5f, "reflected");
    ExpectNear(particles.position[1], Vector3f(3.0f, 2.0f, 0.0f), 0.0f, "no hit");
    EXPECT_EQ(state.rayBudget, 0);

    // A plane reported for a ray along it (h = 0) is skipped instead of dividing by zero.
    floor.reportParallel = true;
    particles = MakeCollidingParticles({{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)}});
    state.rayBudget = 1;
    module.Update(settings, state, particles, 0, 0.1f);
    ExpectNear(particles.position[0], Vector3f(0.0f, 0.0f, 0.0f), 0.0f, "parallel ray");
    ExpectNear(particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f), 0.0f, "parallel ray");

    // Without a raycaster there are no hits.
    ScopedModuleInterface<IRaycast> none{GetRaycastInterface, SetRaycastInterface, nullptr};
    particles = MakeCollidingParticles({{Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.1f);
    ExpectNear(particles.velocity[0], Vector3f(0.0f, -2.0f, 0.0f), 0.0f, "no raycaster");
}

// When the budget runs out, the remaining particles look for a plane that an earlier ray left in
// their cell. The cursor in the state makes the next update start casting where this one stopped,
// so the rays are shared out over time.
TEST(CollisionModuleTest, CachedPlanesServeParticlesBeyondTheBudget)
{
    FloorRaycaster floor;
    ScopedModuleInterface<IRaycast> installed{GetRaycastInterface, SetRaycastInterface, &floor};
    CollisionModule module;
    module.type = kCollisionTypeWorld;
    module.quality = 1;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    // Three particles in the same cell falling the same way; the budget casts one ray.
    state.rayBudget = 1;
    ParticleArrays particles = MakeCollidingParticles({{Vector3f(0.1f, -0.05f, 0.1f), Vector3f(0.0f, -2.0f, 0.0f)},
                                                      {Vector3f(0.2f, -0.05f, 0.1f), Vector3f(0.0f, -2.0f, 0.0f)},
                                                      {Vector3f(0.3f, -0.05f, 0.2f), Vector3f(0.0f, -2.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.1f);
    EXPECT_EQ(floor.rays, 1);
    // Quality 1 asks for static colliders only, in contrast to quality 0 in the test above.
    EXPECT_TRUE(floor.lastStaticOnly);
    EXPECT_EQ(module.GetPlaneCache().Size(), 1u);
    EXPECT_EQ(state.rayBudget, 0);
    // One ray was cast, for particle 0, so the next in turn is particle 1.
    EXPECT_EQ(state.nextRaycastParticle, 1u);
    // The first particle's ray was cast from where it started the step; the other two collided with
    // the cached plane.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(particles.velocity[i].y, 2.0f, 1e-5f) << "particle " << i;

    // The next update casts from the cursor on; a cell without a cached plane finds nothing.
    state.rayBudget = 1;
    // The arrays are new, but the cached plane and the cursor survive from the first update.
    // Particle 0 is back in the cached cell, particle 1 gets the ray, and particle 2, at x = 80,
    // has neither and falls on.
    particles = MakeCollidingParticles({{Vector3f(0.1f, -0.05f, 0.1f), Vector3f(0.0f, -2.0f, 0.0f)},
                                        {Vector3f(40.0f, -0.05f, 0.1f), Vector3f(0.0f, -2.0f, 0.0f)},
                                        {Vector3f(80.0f, -0.05f, 0.1f), Vector3f(0.0f, -2.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.1f);
    // The floor's counter runs on over both updates: one ray each.
    EXPECT_EQ(floor.rays, 2);
    EXPECT_NEAR(particles.velocity[0].y, 2.0f, 1e-5f);  // cached
    EXPECT_NEAR(particles.velocity[1].y, 2.0f, 1e-5f);  // cast (the cursor was at 1)
    EXPECT_NEAR(particles.velocity[2].y, -2.0f, 1e-5f); // neither
}

TEST(CollisionModuleTest, UnusableVoxelSizesFallBackToHalfAUnit)
{
    // Zero, negative, NaN and infinite sizes cannot divide space into cells, so 0.5 takes their
    // place. A usable size such as 0.25 is kept.
    const float sizes[] = {0.0f, -1.0f, NAN, INFINITY, 0.25f};
    const float expected[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f};
    for (size_t k = 0; k < 5; ++k)
    {
        CollisionModule module;
        module.voxelSize = sizes[k];
        EXPECT_EQ(module.GetCacheCellSize(), expected[k]) << sizes[k];
    }
    // A cache keyed with huge coordinates still works (cells saturate instead of overflowing).
    FloorRaycaster floor;
    ScopedModuleInterface<IRaycast> installed{GetRaycastInterface, SetRaycastInterface, &floor};
    CollisionModule module;
    module.type = kCollisionTypeWorld;
    module.quality = 2;
    // NaN gives cells of 0.5. Dividing 3e38 by that exceeds the largest float, about 3.4e38, so a
    // cell index has to be limited before it is turned into an integer.
    module.voxelSize = NAN;
    ParticleSystemSettings settings;
    ParticleSystemRuntimeState state;
    state.rayBudget = 1;
    ParticleArrays particles = MakeCollidingParticles({{Vector3f(3e38f, -0.05f, -3e38f), Vector3f(0.0f, -2.0f, 0.0f)}});
    module.Update(settings, state, particles, 0, 0.1f);
    // The plane must be stored despite the extreme cell.
    EXPECT_EQ(module.GetPlaneCache().Size(), 1u);
}

// Shows one end of each range: dampen stops at 1, bounce at 2, energy loss at 0, and a radius of 0
// is raised to 0.01.
TEST(CollisionModuleTest, ConsistencyClampsLoadedValues)
{
    CollisionModule module;
    module.dampen = 2.0f;
    module.bounce = 5.0f;
    module.energyLossOnCollision = -1.0f;
    module.particleRadius = 0.0f;
    module.CheckConsistency();
    EXPECT_EQ(module.dampen, 1.0f);
    EXPECT_EQ(module.bounce, 2.0f);
    EXPECT_EQ(module.energyLossOnCollision, 0.0f);
    EXPECT_EQ(module.particleRadius, 0.01f);
}

TEST(CollisionEventStoreTest, SwapsSortsAndClears)
{
    CollisionEventStore store;
    // The repeated 7 checks that sorting keeps duplicates: the order becomes 3, 5, 7, 7. Events of
    // one collider then lie side by side, which is what allows them to be handled as a group.
    for (int id : {7, 3, 7, 5})
        store.AddEvent(CollisionEventRecord{Vector3f(), Vector3f(), Vector3f(), id, id});
    store.SortByComponent();
    ASSERT_EQ(store.GetCurrentEvents().Size(), 4u);
    EXPECT_EQ(store.GetCurrentEvents()[0].componentInstanceID, 3);
    EXPECT_EQ(store.GetCurrentEvents()[3].componentInstanceID, 7);
    // The current events become the finished ones and recording goes on in an empty buffer.
    store.SwapBuffers();
    EXPECT_EQ(store.GetFinishedEvents().Size(), 4u);
    EXPECT_TRUE(store.GetCurrentEvents().Empty());
    store.SwapBuffers(); // the events of a frame go at the second swap
    EXPECT_TRUE(store.GetCurrentEvents().Empty());
    EXPECT_TRUE(store.GetFinishedEvents().Empty());

    ParticleArrays particles;
    particles.SetCollisionEventsEnabled(true);
    particles.collisionEvents.AddEvent(CollisionEventRecord{Vector3f(), Vector3f(), Vector3f(), 1, 1});
    // Switching events off also drops those already recorded, so none of them can be delivered
    // later.
    particles.SetCollisionEventsEnabled(false);
    EXPECT_TRUE(particles.collisionEvents.GetCurrentEvents().Empty());
}

// Systems on game objects with a recording component each, and colliders as recording components on
// their own game objects.
class ParticleCollisionTest : public ParticleSystemTest
{
protected:
    void RegisterTestMessages() override
    {
        // Recording components stand in for scripts: they receive the collision event through this
        // callback, which is given the other game object as its data.
        RegisterMessageCallback(RecordingBehaviour::kClassID, kParticleCollisionEvent, &OnParticleCollision,
                                kParticleCollisionEvent.parameterType);
    }

    static void OnParticleCollision(Object* receiver, int, MessageData& data)
    {
        auto* component = static_cast<RecordingBehaviour*>(receiver);
        // Both IDs are stored before the hook runs, because the hook may destroy the objects they
        // are read from.
        Received().push_back({component->GetGameObjectPtr()->GetInstanceID(), data.GetPointer<GameObject>()->GetInstanceID()});
        if (OnMessage())
            OnMessage()();
    }

    // The callback is a static function without access to the fixture, so the log and the hook are
    // statics too. They outlive a test, which is why SetUp clears both.
    static std::vector<std::pair<int, int>>& Received()
    {
        static std::vector<std::pair<int, int>> s_Received;
        return s_Received;
    }
    static std::function<void()>& OnMessage()
    {
        static std::function<void()> s_OnMessage;
        return s_OnMessage;
    }

    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        Received().clear();
        OnMessage() = nullptr;
    }
    void TearDown() override
    {
        // The hook may hold references to locals of the finished test, so it is dropped before the
        // base fixture tears down the objects.
        OnMessage() = nullptr;
        ParticleSystemTest::TearDown();
    }

    // The recording component has two roles: its instance ID serves as the collider ID in raycast
    // hits, and it logs the messages sent to this game object.
    GameObject& MakeCollider(const char* name)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        AddComponentWithScriptClass(*gameObject, RecordingBehaviour::kClassID);
        return *gameObject;
    }

    // This is the component's ID, not the game object's. Hits and sorting use this one, while the
    // message log holds game object IDs.
    static int ColliderID(GameObject& gameObject)
    {
        return gameObject.FindComponentOfExactClass(RecordingBehaviour::kClassID)->GetInstanceID();
    }

    // A world-colliding system recording events, with particles falling through the floor at the xs.
    ParticleSystem& MakeFallingSystem(GameObject** owner, std::initializer_list<float> xs)
    {
        ParticleSystem& system = MakeSystem(owner);
        AddComponentWithScriptClass(**owner, RecordingBehaviour::kClassID);
        system.collisionModule.enabled = true;
        system.collisionModule.type = kCollisionTypeWorld;
        // Has to be on before the Update below, or the hits would leave no events to send.
        system.collisionModule.collisionMessages = true;
        system.GetSettings().moveWithTransform = false;
        (*owner)->SetActive(true);
        ParticleArrays& particles = system.GetParticles();
        particles.SetParticleCount(xs.size());
        size_t i = 0;
        for (float x : xs)
        {
            // At -2 per second over a step of 0.1, the particle started at 0.1 and has just
            // crossed the floor. The sign of x decides which collider it hits.
            particles.position[i] = Vector3f(x, -0.1f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, -2.0f, 0.0f);
            particles.stepVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.startLifetime[i] = 5.0f;
            particles.remainingLifetime[i] = 5.0f;
            particles.seed[i] = 1;
            ++i;
        }
        // One ray for each particle, so the hits come from the floor directly and not from cached
        // planes.
        system.GetState().rayBudget = static_cast<int64_t>(xs.size());
        system.collisionModule.Update(system.GetSettings(), system.GetState(), particles, 0, 0.1f);
        // SendAllCollisionMessages takes no system as an argument; the active list is how this one
        // takes part.
        system.AddToActiveList();
        return system;
    }
};

// Recorded hits are grouped by collider before sending, so four hits on the left collider and one
// on the right give two pairs of messages, not five.
TEST_F(ParticleCollisionTest, OnePairOfMessagesPerHitColliderPerFrame)
{
    GameObject& left = MakeCollider("Left");
    GameObject& right = MakeCollider("Right");
    FloorRaycaster floor;
    floor.leftCollider = floor.leftBody = ColliderID(left);
    floor.rightCollider = floor.rightBody = ColliderID(right);
    ScopedModuleInterface<IRaycast> installed{GetRaycastInterface, SetRaycastInterface, &floor};
    GameObject* effect = nullptr;
    // Hits on A, B, A, and many on A: one pair for each collider.
    ParticleSystem& system = MakeFallingSystem(&effect, {-1.0f, 1.0f, -2.0f, -3.0f, -4.0f});
    EXPECT_EQ(system.GetParticles().collisionEvents.GetCurrentEvents().Size(), 5u);
    ParticleSystem::SendAllCollisionMessages();
    const int e = effect->GetInstanceID(), a = left.GetInstanceID(), b = right.GetInstanceID();
    // Entries are receiver first, then the object passed along. In a pair the effect hears of the
    // collider before the collider hears of the effect.
    std::vector<std::pair<int, int>> expected = {{e, a}, {a, e}, {e, b}, {b, e}};
    // Groups go out in order of collider component ID, and the test does not assume which of the
    // two was given the lower one.
    if (ColliderID(right) < ColliderID(left))
        expected = {{e, b}, {b, e}, {e, a}, {a, e}};
    EXPECT_EQ(Received(), expected);

    // The next frame without hits sends nothing; switching messages off clears the store.
    Received().clear();
    // Sending has used up the events, and no Update has recorded new ones since.
    ParticleSystem::SendAllCollisionMessages();
    EXPECT_TRUE(Received().empty());
    system.collisionModule.collisionMessages = false;
    // The module passes the changed setting on to the particle store during Update, so setting the
    // field alone is not enough.
    system.collisionModule.Update(system.GetSettings(), system.GetState(), system.GetParticles(), 0, 0.1f);
    EXPECT_FALSE(system.GetParticles().IsCollisionEventsEnabled());
}

// Handlers run in the middle of the walk and may destroy objects that are still to be visited, so
// the walk has to look objects up again between messages. The test covers a later collider first,
// then the sending system itself.
TEST_F(ParticleCollisionTest, DestroyedCollidersAndSystemsAreSkipped)
{
    GameObject& left = MakeCollider("Left");
    GameObject& right = MakeCollider("Right");
    FloorRaycaster floor;
    floor.leftCollider = floor.leftBody = ColliderID(left);
    floor.rightCollider = floor.rightBody = ColliderID(right);
    ScopedModuleInterface<IRaycast> installed{GetRaycastInterface, SetRaycastInterface, &floor};
    GameObject* effect = nullptr;
    MakeFallingSystem(&effect, {-1.0f, 1.0f});
    // The collider with the lower component ID is served first. The other one must be the victim,
    // as its messages are still to come when the first handler runs.
    const int firstKey = std::min(ColliderID(left), ColliderID(right));
    GameObject& first = firstKey == ColliderID(left) ? left : right;
    GameObject& second = firstKey == ColliderID(left) ? right : left;
    // Read now because the object will be gone when the log is checked.
    const int secondID = second.GetInstanceID();

    // The first handler destroys the other collider before its turn.
    OnMessage() = [&second]() {
        OnMessage() = nullptr;
        DestroyObjectImmediate(&second);
    };
    ParticleSystem::SendAllCollisionMessages();
    for (const auto& [receiver, data] : Received())
    {
        EXPECT_NE(receiver, secondID);
        EXPECT_NE(data, secondID);
    }
    // The two messages are the pair between the effect and the surviving collider.
    EXPECT_EQ(Received().size(), 2u);

    // A handler that destroys both the system's game object and the hit one ends the walk cleanly.
    GameObject& third = MakeCollider("Third");
    floor.leftCollider = floor.leftBody = ColliderID(first);
    floor.rightCollider = floor.rightBody = ColliderID(third);
    GameObject* doomed = nullptr;
    MakeFallingSystem(&doomed, {-1.0f, 1.0f});
    Received().clear();
    OnMessage() = [doomed, &first]() {
        OnMessage() = nullptr;
        DestroyObjectImmediate(doomed);
        DestroyObjectImmediate(&first);
    };
    ParticleSystem::SendAllCollisionMessages();
    // Just the message whose handler did the destroying was delivered. Its return message and the
    // pair for the other collider have lost the system they would refer to.
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(ParticleSystemTest, PlaneTransformsBecomePlanesInSlotOrder)
{
    GameObject* owner = nullptr;
    ParticleSystem& system = MakeSystem(&owner);
    owner->SetActive(true);
    std::vector<GameObject*> planes;
    for (float height : {1.0f, 2.0f, 3.0f})
    {
        GameObject* plane = Produce<GameObject>();
        AddComponentWithScriptClass(*plane, Transform::kClassID);
        plane->GetTransform()->SetPosition(Vector3f(0.0f, height, 0.0f));
        planes.push_back(plane);
    }
    // Fills slots 0, 2 and 4, leaving gaps between them. Neither an empty slot nor the one whose
    // transform is destroyed next may end the search or produce a plane.
    for (int slot = 0; slot < 3; ++slot)
        system.collisionModule.planes[slot * 2] = planes[static_cast<size_t>(slot)]->GetTransform();
    DestroyObjectImmediate(planes[1]);
    // The system sits at (0, 10, 0) with particles in its own space.
    owner->GetTransform()->SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    // Set by hand to the inverse of the owner's position, as BeginFrame uses this matrix to bring
    // the planes into the particles' space.
    system.GetState().worldToLocal.SetTranslate(Vector3f(0.0f, -10.0f, 0.0f));
    system.collisionModule.BeginFrame(system.GetSettings(), system.GetState());
    const DynamicArray<CollisionPlane>& captured = system.GetState().collisionPlanes;
    // Slots 0 and 4 remain, packed together in slot order. The distance is the negated height
    // along the normal: y = 3 becomes -7 locally, hence 7 for the second plane.
    ASSERT_EQ(captured.Size(), 2u);
    ExpectNear(captured[0].normal, Vector3f(0.0f, 1.0f, 0.0f), 1e-6f, "first plane");
    EXPECT_NEAR(captured[0].distance, 9.0f, 1e-5f); // y = 1 is y = -9 in the system's space
    EXPECT_NEAR(captured[1].distance, 7.0f, 1e-5f);
    // The captured planes last for one frame. Clearing them keeps the next capture from adding to
    // old ones.
    CollisionModule::EndFrame(system.GetState());
    EXPECT_TRUE(system.GetState().collisionPlanes.Empty());
}

TEST_F(ParticleSystemTest, ParticlesBounceOffPlanesInTheStepLoop)
{
    // Dropped from rest at height 1 under standard gravity onto a plane with bounce 0.5: it leaves the
    // plane at half its impact speed and so climbs to a quarter of the height.
    ParticleSystem& system = MakePlayingSystem(0.0f, 100.0f);
    system.GetSettings().moveWithTransform = false;
    system.initialModule.gravityModifier = 1.0f;
    system.emissionModule.m_BurstCount = 1;
    system.emissionModule.burstTimes[0] = 0.0f;
    system.emissionModule.burstCounts[0] = 1;
    GameObject* ground = Produce<GameObject>();
    AddComponentWithScriptClass(*ground, Transform::kClassID);
    system.collisionModule.enabled = true;
    system.collisionModule.bounce = 0.5f;
    system.collisionModule.planes[0] = ground->GetTransform();
    // Lifts the emitter to the drop height, while the ground's transform stays where it was
    // created.
    system.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    // Falling takes sqrt(2 / 9.81) = 0.45 s (frame 22), the climb 0.23 s: the apex is near frame 34 and
    // the second impact near frame 45.
    float apex = 0.0f, lowest = 1.0f;
    for (int frame = 0; frame < 45; ++frame)
    {
        // A frame is prepare, update, finish, in this order; the collision response is exercised
        // here as part of the full step and not by a direct call.
        system.PrepareUpdate(false, 0.02f);
        system.Update(system.GetParticles(), false, false, 0, 0.02f);
        system.FinishUpdate();
        ASSERT_EQ(system.GetParticleCount(), 1u);
        const float y = system.GetParticles().position[0].y;
        lowest = std::min(lowest, y);
        // The drop itself starts at height 1 and would hide the rebound in the maximum. Frame 25
        // is safely past the impact and still well before the apex.
        if (frame >= 25)
            apex = std::max(apex, y);
    }
    // The contact height is one particle radius above the plane, so at the end of a step the
    // centre should not be below it.
    EXPECT_GE(lowest, 0.0f);
    // The impact speed is about 4.43 and half of it 2.21, which climbs 2.21 squared / 19.62 =
    // 0.25. The tolerance allows for steps of 0.02.
    EXPECT_NEAR(apex, 0.25f, 0.03f);
}

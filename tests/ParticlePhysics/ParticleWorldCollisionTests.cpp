#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"
#include "tests/Runtime/Physics/MeshPhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
constexpr float kGravity = 9.81f;

// After a drop of h onto a surface with the bounce b the particle leaves at b times its impact speed and
// climbs (b v)^2 / 2g. Steps of dt see the impact speed at the end of the crossing step: between the
// exact sqrt(2 g h) and one step of gravity more.
void ExpectBounceApex(float apex, float surface, float h, float b, float dt)
{
    const float exact = std::sqrt(2.0f * kGravity * h);
    const float lowest = (b * exact) * (b * exact) / (2.0f * kGravity);
    const float highest = (b * (exact + kGravity * dt)) * (b * (exact + kGravity * dt)) / (2.0f * kGravity);
    EXPECT_GE(apex, surface + lowest - 0.01f) << "bounce " << b;
    EXPECT_LE(apex, surface + highest + 0.01f) << "bounce " << b;
}

// Particle systems in a started 3D world, updated frame by frame as the player loop does (the
// colliding systems' jobs raycast the world on the workers).
class ParticleWorldCollisionTest : public MeshPhysicsTest
{
protected:
    void AddTestClasses() override
    {
        MeshPhysicsTest::AddTestClasses();
        ParticleSystem::AddToClassRegistry();
    }

    // One particle dropped from rest at the position, in world space, bouncing off the world.
    ParticleSystem& Dropper(const Vector3f& position, float bounce)
    {
        GameObject& gameObject = Make("dropper", {}, position);
        gameObject.SetActive(false);
        std::string error;
        auto* system = static_cast<ParticleSystem*>(AddComponent(gameObject, ParticleSystem::kClassID, error));
        EXPECT_NE(system, nullptr) << error;
        system->shapeModule.enabled = false;
        system->GetSettings().moveWithTransform = false;
        system->initialModule.startLifetime.scalar = 100.0f;
        system->initialModule.startSpeed.scalar = 0.0f;
        system->initialModule.gravityModifier = 1.0f;
        system->emissionModule.rate.scalar = 0.0f;
        system->emissionModule.m_BurstCount = 1;
        system->emissionModule.burstTimes[0] = 0.0f;
        system->emissionModule.burstCounts[0] = 1;
        system->collisionModule.enabled = true;
        system->collisionModule.type = kCollisionTypeWorld;
        system->collisionModule.bounce = bounce;
        gameObject.SetActive(true);
        return *system;
    }

    // The highest point of the particle between the first and the second impact; the drop from the
    // height h onto the surface takes sqrt(2 h / g), so with h = 1 the impact comes near frame 22.
    float ApexAfterFirstBounce(ParticleSystem& system)
    {
        float apex = -1e9f;
        for (int frame = 0; frame < 45; ++frame)
        {
            ParticleSystem::BeginUpdateAllWithDeltaTime(kStep, GetJobScheduler());
            ParticleSystem::EndUpdateAll();
            EXPECT_EQ(system.GetParticleCount(), 1u);
            if (system.GetParticleCount() == 0)
                return apex;
            if (frame >= 25)
                apex = std::max(apex, system.GetParticles().position[0].y);
        }
        return apex;
    }
};
}

TEST_F(ParticleWorldCollisionTest, ParticlesBounceOffABoxToTheComputedHeight)
{
    // The box's top is at y = 0.5; a bounce of 0.5 keeps half the impact speed, a quarter of the height.
    Make("box", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 0.0f));
    for (float bounce : {0.3f, 0.5f, 0.8f})
    {
        ParticleSystem& system = Dropper(Vector3f(0.0f, 1.5f, 0.0f), bounce);
        ExpectBounceApex(ApexAfterFirstBounce(system), 0.5f, 1.0f, bounce, kStep);
        DestroyGameObjectHierarchy(*system.GetGameObjectPtr());
    }
}

TEST_F(ParticleWorldCollisionTest, ParticlesBounceOffAMeshCookedWhileItLoaded)
{
    Mesh& mesh = Square(2.0f);
    mesh.SetMeshUsageFlags(MeshCollisionData::kCookTriangles);
    // The loading thread's step, then the integration on the main thread, as a level load runs them.
    std::thread loader([&mesh] { mesh.PostLoadThreaded(); });
    loader.join();
    mesh.PostLoad(kDidLoadThreaded);
    ASSERT_EQ(GetPhysicsSDK()->GetTriangleMeshCount(), 1u);
    GameObject& floor = MeshObject("floor", mesh, Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Get<MeshCollider>(floor).UsesSharedMesh());
    EXPECT_EQ(GetPhysicsSDK()->GetTriangleMeshCount(), 1u) << "the collider took the shape of the load";

    ParticleSystem& system = Dropper(Vector3f(5.0f, 1.0f, 0.5f), 0.5f);
    ExpectBounceApex(ApexAfterFirstBounce(system), 0.0f, 1.0f, 0.5f, kStep);
    EXPECT_NEAR(system.GetParticles().position[0].x, 5.0f, 1e-4f);
}

// One move of a character controller that runs diagonally into a wall and slides along it, standing on
// a floor, through the physics kit; beside one sweep of the same capsule along the same displacement in a
// bare solver world with the same floor and wall. The move should cost at most 5x the sweep.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsKit.h"

namespace
{
const float kRadius = 0.3f;
const float kCylinder = 1.4f;
const float kSkin = 0.08f;
// The capsule's centre, resting on the floor 0.08 from the wall.
const btVector3 kStart(0.62f, 1.0f + kSkin, 0.0f);
const btVector3 kDisplacement(0.1f, -0.05f, 0.1f);

void BM_KitControllerSlideAlongWall(benchmark::State& state)
{
    physics::PhysicsSDK sdk;
    physics::Scene& scene = *sdk.CreateScene();
    for (const auto& [center, half] : {std::pair{physics::Vec3{0, -0.5f, 0}, physics::Vec3{50, 0.5f, 50}},
                                       std::pair{physics::Vec3{1.5f, 1, 0}, physics::Vec3{0.5f, 1, 50}}})
    {
        physics::ShapeDesc shape;
        shape.halfExtents = half;
        physics::ActorDesc desc;
        desc.shapes.push_back(shape);
        desc.globalPose.position = center;
        scene.CreateActor(desc);
    }
    physics::ControllerManager manager;
    physics::CapsuleControllerDesc desc;
    desc.position = physics::ExtendedVec3{kStart.x(), kStart.y(), kStart.z()};
    desc.radius = kRadius;
    desc.height = kCylinder;
    desc.skinWidth = kSkin;
    desc.stepOffset = 0.3f;
    desc.slopeLimit = 0.70710677f;
    physics::Controller& controller = *manager.CreateController(scene, desc);
    const physics::Vec3 move{kDisplacement.x(), kDisplacement.y(), kDisplacement.z()};
    uint32_t flags = 0;
    for (auto _ : state)
    {
        controller.SetPosition(desc.position);
        flags |= controller.Move(move, 0xFFFFFFFFu, 0.0f);
    }
    if (flags != (physics::kControllerCollisionSides | physics::kControllerCollisionDown))
        state.SkipWithError("the move did not slide along the wall on the floor");
    benchmark::DoNotOptimize(controller.GetPosition());
}
BENCHMARK(BM_KitControllerSlideAlongWall)->Unit(benchmark::kMicrosecond);

void BM_BareSolverCapsuleSweep(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape floorShape(btVector3(50, 0.5f, 50));
    btBoxShape wallShape(btVector3(0.5f, 1, 50));
    btCollisionObject floor, wall;
    floor.setCollisionShape(&floorShape);
    floor.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
    wall.setCollisionShape(&wallShape);
    wall.getWorldTransform().setOrigin(btVector3(1.5f, 1, 0));
    world.addCollisionObject(&floor);
    world.addCollisionObject(&wall);
    btCapsuleShape capsule(kRadius, kCylinder);
    const btTransform from(btQuaternion::getIdentity(), kStart);
    const btTransform to(btQuaternion::getIdentity(), kStart + kDisplacement);
    bool hit = false;
    for (auto _ : state)
    {
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        world.convexSweepTest(&capsule, from, to, callback, 0.0f);
        hit = hit || callback.hasHit();
        benchmark::DoNotOptimize(callback.m_closestHitFraction);
    }
    if (!hit)
        state.SkipWithError("the sweep met nothing");
    world.removeCollisionObject(&wall);
    world.removeCollisionObject(&floor);
}
BENCHMARK(BM_BareSolverCapsuleSweep)->Unit(benchmark::kMicrosecond);
}

// One step of a 100-link chain of boxes hanging on revolute joints (the first on the world), through the
// physics kit, beside a bare solver world with the same bodies and the same six-degree constraints. The
// kit's step should cost at most 1.2x the bare world's.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsKit.h"

namespace
{
const int kLinks = 100;
const float kLinkStep = 1.0f / 60.0f;
// The boxes are 0.2 wide, so a spacing of 0.3 leaves gaps of 0.1 and neighbours do not touch at
// the start.
const float kSpacing = 0.3f;

// The chain starts out straight along +x from the origin and swings down under gravity, so the
// timed steps cover a moving chain.
void BM_KitHingeChainStep(benchmark::State& state)
{
    physics::PhysicsSDK sdk;
    physics::Scene& scene = *sdk.CreateScene();
    scene.SetGravity(physics::Vec3{0, -9.81f, 0});
    scene.SetTiming(physics::SceneTiming{kLinkStep, 1, false});
    physics::Actor* previous = nullptr;
    for (int i = 0; i < kLinks; ++i)
    {
        physics::ShapeDesc shape;
        shape.halfExtents = {0.1f, 0.1f, 0.1f};
        physics::BodyDesc body;
        body.mass = 1.0f;
        physics::ActorDesc desc;
        desc.shapes.push_back(shape);
        // The description points at a body local to this pass of the loop, so it is used only
        // while that body is alive.
        desc.body = &body;
        desc.globalPose.position = {kSpacing * float(i + 1), 0, 0};
        physics::Actor* link = scene.CreateActor(desc);
        physics::RevoluteJointDesc joint;
        joint.actors[0] = link;
        // This is null for the first link, which joins it to the world instead of to another link.
        joint.actors[1] = previous;
        // The anchor lies one spacing back, at the centre of the previous link: link 4 is at x =
        // 1.5 and its anchor at 1.2, where link 3 sits. For link 0 that point is the world's
        // origin.
        joint.localAnchor[0] = {-kSpacing, 0, 0};
        joint.localAnchor[1] = previous != nullptr ? physics::Vec3{0, 0, 0} : physics::Vec3{0, 0, 0};
        scene.CreateJoint(joint);
        previous = link;
    }
    for (auto _ : state)
    {
        scene.Simulate(kLinkStep);
        scene.FetchResults();
    }
    benchmark::DoNotOptimize(previous->GetGlobalPosition());
}
BENCHMARK(BM_KitHingeChainStep)->Unit(benchmark::kMicrosecond);

void BM_BareSolverHingeChainStep(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btBoxShape box(btVector3(0.1f, 0.1f, 0.1f));
    btVector3 inertia;
    // Every link has the same shape and mass, so one inertia serves them all.
    box.calculateLocalInertia(1.0f, inertia);
    // The world keeps only plain pointers; these two vectors own the bodies and constraints.
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    btRigidBody* previous = nullptr;
    for (int i = 0; i < kLinks; ++i)
    {
        // There is no motion state, so the body takes its starting place from the transform set on
        // the next line.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &box, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(kSpacing * float(i + 1), 0, 0));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* link = bodies.back().get();
        world.addRigidBody(link);
        btTransform frameA;
        frameA.setIdentity();
        frameA.setOrigin(btVector3(-kSpacing, 0, 0));
        btTransform frameB;
        frameB.setIdentity();
        // The first link is tied to Bullet's shared immovable body, where the identity frame B is
        // the world's origin.
        btRigidBody& other = previous != nullptr ? *previous : btTypedConstraint::getFixedBody();
        auto constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*link, other, frameA, frameB);
        // Axes 0 to 2 are linear and 3 to 5 angular; equal lower and upper limits lock an axis.
        for (int axis = 0; axis < 6; ++axis)
        {
            constraint->setLimit(axis, 0.0f, 0.0f);
            constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
        }
        // A lower limit above the upper one frees the axis. This must follow the loop, which has
        // just locked it, and leaves rotation about x as the only free motion.
        constraint->setLimit(3, 1.0f, -1.0f);
        // Passing true turns off collisions between the two linked bodies.
        world.addConstraint(constraint.get(), true);
        constraints.push_back(std::move(constraint));
        previous = link;
    }
    for (auto _ : state)
        world.stepSimulation(kLinkStep, 0);
    benchmark::DoNotOptimize(previous->getCenterOfMassPosition());
    // Constraints refer to the bodies, so they leave the world first.
    for (auto& constraint : constraints)
        world.removeConstraint(constraint.get());
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
}
BENCHMARK(BM_BareSolverHingeChainStep)->Unit(benchmark::kMicrosecond);
}

/*
 * Owns the 2D physics world and its manager, and controls when they and their Box2D objects are
 * created and destroyed. Creation makes the manager, then the world with its ground body, and
 * installs the player loop hooks last; destruction takes the hooks out first. All of it shares one
 * process-wide state record, which the small getters expose. Because Box2D is locked while it
 * steps, joints, fixtures and bodies destroyed during a step are detached from their components
 * and queued, and the manager flushes the queues once the step has returned.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoop.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include <string>
#include <vector>

namespace
{
// One record for the process; the listener and the filter live as long as it.
struct Physics2DModuleState
{
    // Null until CreatePhysics2DModule runs and again after DestroyPhysics2DModule.
    Physics2DManager* manager = nullptr;
    b2World* world = nullptr;
    // Belongs to the world and is created and destroyed with it.
    b2Body* groundBody = nullptr;
    CollisionListener2D listener;
    ContactFilter2D filter;
    // Destroyed while the world stepped: they go when the step has returned.
    std::vector<b2Joint*> deferredJoints;
    // While queued, these are still part of the world, but their user data is zero.
    std::vector<b2Fixture*> deferredFixtures;
    std::vector<b2Body*> deferredBodies;
};

// A function-local static is built at the first call, so the record is ready whichever code asks
// first.
Physics2DModuleState& ModuleState2D()
{
    static Physics2DModuleState state;
    return state;
}

// The player loop's steps go straight to the manager: the hooks are installed only while it exists.
void Physics2DFixedUpdateHook()
{
    ModuleState2D().manager->FixedUpdate();
}

void Physics2DDynamicUpdateHook()
{
    ModuleState2D().manager->DynamicUpdate();
}
}

// Bases go before the classes derived from them: Collider2D before the collider shapes,
// PolygonColliderBase2D before PolygonCollider2D.
void RegisterPhysics2DClasses()
{
    Physics2DSettings::AddToClassRegistry();
    Rigidbody2D::AddToClassRegistry();
    Collider2D::AddToClassRegistry();
    CircleCollider2D::AddToClassRegistry();
    BoxCollider2D::AddToClassRegistry();
    EdgeCollider2D::AddToClassRegistry();
    PolygonColliderBase2D::AddToClassRegistry();
    PolygonCollider2D::AddToClassRegistry();
    RegisterJoint2DClasses();
    PhysicsMaterial2D::AddToClassRegistry();
}

namespace
{
void RegisterPhysics2DManagedCalls()
{
    AddModuleInternalCalls(kPhysics2DInternalCalls);
}
}  // namespace

// Hands over two functions, one for the classes and one for the managed calls; no world or manager
// is created here.
void Physics2DModule::Register()
{
    RegisterModule({&RegisterPhysics2DClasses, &RegisterPhysics2DManagedCalls});
}

// A second call does nothing while the manager exists. The hooks use the manager without a null
// check, so they are installed after it.
void CreatePhysics2DModule()
{
    Physics2DModuleState& state = ModuleState2D();
    if (state.manager != nullptr)
        return;
    state.manager = new Physics2DManager();
    SetIPhysics2D(state.manager);
    CreateWorld(Vector2f(0.0f, -9.81f));
    gPlayerLoopHooks.Physics2DFixedUpdate.Install(&Physics2DFixedUpdateHook);
    gPlayerLoopHooks.Physics2DInterpolate.Install(&Physics2DDynamicUpdateHook);
}

// The hooks go first so that no step can run on a half-destroyed module. The world goes before the
// manager, so GetPhysics2DManager still answers while components release their objects.
void DestroyPhysics2DModule()
{
    Physics2DModuleState& state = ModuleState2D();
    gPlayerLoopHooks.Physics2DFixedUpdate.Install(nullptr);
    gPlayerLoopHooks.Physics2DInterpolate.Install(nullptr);
    DestroyWorld();
    SetIPhysics2D(nullptr);
    delete state.manager;
    state.manager = nullptr;
    ResetPhysics2DTolerances();
}

// Does nothing when a world exists; to change worlds, DestroyWorld has to come first.
void CreateWorld(const Vector2f& gravity)
{
    Physics2DModuleState& state = ModuleState2D();
    if (state.world != nullptr)
        return;
    state.world = new b2World(b2Vec2(gravity.x, gravity.y));
    // Box2D keeps these as plain pointers and does not own them; both sit in the state record,
    // which outlives the world.
    state.world->SetContactListener(&state.listener);
    state.world->SetContactFilter(&state.filter);
    // A static body at the origin without fixtures. RecreateWorldIfEmpty relies on it being the
    // one body of an otherwise empty world.
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.position.Set(0.0f, 0.0f);
    ground.angle = 0.0f;
    ground.allowSleep = true;
    ground.awake = true;
    ground.fixedRotation = false;
    ground.bullet = false;
    ground.enabled = true;
    ground.gravityScale = 1.0f;
    state.groundBody = state.world->CreateBody(&ground);
}

// Releases joints first, then fixtures, then bodies. Box2D frees a body's fixtures and joints
// along with it, so the reverse order would leave colliders and joints holding freed pointers.
void DestroyWorld()
{
    Physics2DModuleState& state = ModuleState2D();
    if (state.world == nullptr)
        return;
    // Queued pointers belong to this world and would dangle after its deletion.
    DestroyDeferredObjects2D();
    // Components that outlive the world must not keep its objects.
    std::vector<Object*> objects;
    FindObjectsOfClass(Joint2D::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Joint2D*>(object)->DestroyJoint(false);
    objects.clear();
    FindObjectsOfClass(Collider2D::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Collider2D*>(object)->DestroyFixtures(false);
    objects.clear();
    FindObjectsOfClass(Rigidbody2D::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Rigidbody2D*>(object)->ReleaseBody();
    state.world->DestroyBody(state.groundBody);
    state.groundBody = nullptr;
    delete state.world;
    state.world = nullptr;
    // The listener survives the world, so its records must not carry over into the next one.
    state.listener.Clear();
}

// Replaces the world with a fresh one when just the ground body is left, with nothing attached to
// it; a body count of 1 is that ground body. Otherwise the world stays as it is.
void RecreateWorldIfEmpty()
{
    Physics2DModuleState& state = ModuleState2D();
    b2World* world = state.world;
    if (world == nullptr || world->GetBodyCount() != 1 || world->GetJointCount() != 0 ||
        state.groundBody->GetFixtureList() != nullptr || state.groundBody->GetJointList() != nullptr)
        return;
    DestroyWorld();
    Physics2DSettings* settings = GetPhysics2DSettings();
    // The new world takes its gravity from the settings, or 9.81 downwards when there are none.
    CreateWorld(settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f));
}

b2World* GetWorld() { return ModuleState2D().world; }
b2Body* GetGroundBody() { return ModuleState2D().groundBody; }
Physics2DManager* GetPhysics2DManager() { return ModuleState2D().manager; }
CollisionListener2D& GetCollisionListener2D() { return ModuleState2D().listener; }

bool IsPhysics2DWorldStepping()
{
    b2World* world = ModuleState2D().world;
    return world != nullptr && world->IsLocked();
}

// Returns true when the operation must not go ahead, so callers return at once on true. The
// operation text has to read well after "Cannot", and the instance ID ties the error to an object.
bool RefuseWhileWorldSteps(const char* operation, int instanceID)
{
    if (!IsPhysics2DWorldStepping())
        return false;
    const std::string message = std::string("Cannot ") + operation +
                                " while the 2D physics world is stepping (from a contact callback); it was not done.";
    ReportError(message.c_str(), __LINE__, instanceID);
    return true;
}

namespace
{
// Destroys the object now or, while the world steps, unhooks it from its component (its user data)
// and keeps it in the state's list for DestroyDeferredObjects2D.
template<class T, class DestroyNow>
void DestroyNowOrAfterStep2D(T* object, std::vector<T*> Physics2DModuleState::*deferred, DestroyNow destroyNow)
{
    Physics2DModuleState& state = ModuleState2D();
    // Without a world there is nothing to destroy, since its objects went with it.
    if (object == nullptr || state.world == nullptr)
        return;
    if (!IsPhysics2DWorldStepping())
    {
        destroyNow(*state.world, object);
        return;
    }
    // Callbacks later in the same step can still meet the object, and zero user data keeps them
    // from reaching a component that may be gone.
    object->GetUserData().pointer = 0;
    (state.*deferred).push_back(object);
}
}  // namespace

void DestroyJoint2D(b2Joint* joint)
{
    DestroyNowOrAfterStep2D(joint, &Physics2DModuleState::deferredJoints,
                            [](b2World& world, b2Joint* now) { world.DestroyJoint(now); });
}

// A fixture is destroyed through the body that owns it, so the world argument is unused.
void DestroyFixture2D(b2Fixture* fixture)
{
    DestroyNowOrAfterStep2D(fixture, &Physics2DModuleState::deferredFixtures,
                            [](b2World&, b2Fixture* now) { now->GetBody()->DestroyFixture(now); });
}

void DestroyBody2D(b2Body* body)
{
    if (body != nullptr)
    {
        // Box2D frees the fixtures together with the body, so the listener has to drop them while
        // the pointers are still valid.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            ModuleState2D().listener.ForgetFixture(fixture);
    }
    // The shared helper clears the user data of the body alone, so the attached fixtures and
    // joints are handled here.
    if (body != nullptr && IsPhysics2DWorldStepping())
    {
        // Whatever still hangs on the body goes with it; none of it may name a component any more.
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->GetUserData().pointer = 0;
        for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
            edge->joint->GetUserData().pointer = 0;
    }
    DestroyNowOrAfterStep2D(body, &Physics2DModuleState::deferredBodies,
                            [](b2World& world, b2Body* now) { world.DestroyBody(now); });
}

// Called after the step and before the world is deleted; it does nothing while the world is
// locked. Joints and fixtures go before bodies, since destroying a body frees whatever is attached
// and would leave queued pointers dangling.
void DestroyDeferredObjects2D()
{
    Physics2DModuleState& state = ModuleState2D();
    if (state.world == nullptr || IsPhysics2DWorldStepping())
        return;
    // The queues are moved to locals, so anything queued during the destruction below lands in an
    // empty queue and does not disturb these loops. The clear calls are there because a moved-from
    // vector has no guaranteed content.
    const std::vector<b2Joint*> joints = std::move(state.deferredJoints);
    const std::vector<b2Fixture*> fixtures = std::move(state.deferredFixtures);
    const std::vector<b2Body*> bodies = std::move(state.deferredBodies);
    state.deferredJoints.clear();
    state.deferredFixtures.clear();
    state.deferredBodies.clear();
    for (b2Joint* joint : joints)
        state.world->DestroyJoint(joint);
    for (b2Fixture* fixture : fixtures)
    {
        b2Body* body = fixture->GetBody();
        // Destroying a fixture can make Box2D recompute the body's mass, so the destruction is
        // bracketed by this pair and the component then sets the mass itself.
        SuspendFixtureMass(*body);
        body->DestroyFixture(fixture);
        RestoreFixtureMass(*body);
        // The user data is zero for the ground body and for a body that is itself queued; neither
        // has a component to update.
        if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
            rigidbody->UpdateMassData();
    }
    for (b2Body* body : bodies)
        state.world->DestroyBody(body);
}

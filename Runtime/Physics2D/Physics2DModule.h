#pragma once

// The 2D physics module: one Box2D world for the process with its static ground body (which every
// collider without a rigid body hangs on), the world's contact listener and contact filter, and the
// manager that steps it from the player loop. Main thread only.

#include "Runtime/Core/Math/Vector2.h"

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;
class CollisionListener2D;
class ContactFilter2D;
class Physics2DManager;

// Adds the 2D physics classes to the class registry (the settings' class hooks start the world).
void RegisterPhysics2DClasses();
class Physics2DModule
{
public:
    // Enters the module's record in the module table: its classes and its managed calls.
    static void Register();
};

// The settings' class initialisation and clean-up: the manager (installed as IPhysics2D and into the
// player loop's 2D hooks) and a world with gravity (0, -9.81); and their release.
void CreatePhysics2DModule();
void DestroyPhysics2DModule();

// A new world with the listener, the filter and a fresh ground body; the old one must be gone.
void CreateWorld(const Vector2f& gravity);
void DestroyWorld();
// After a scene unload: a world holding nothing but an empty ground body is made anew with the
// settings' gravity.
void RecreateWorldIfEmpty();

// Null while the module is down.
b2World* GetWorld();
b2Body* GetGroundBody();
Physics2DManager* GetPhysics2DManager();
CollisionListener2D& GetCollisionListener2D();

// Inside b2World::Step (where Box2D calls the contact listener and filter) the world takes no change to
// its bodies, fixtures and joints; Box2D aborts on one. Destruction then waits for the step's end: the
// object leaves the engine at once (its user data is cleared, so callbacks of the rest of the step pass
// it by) and Box2D destroys it when the step has returned. Joints go first, then fixtures, then bodies.
void DestroyBody2D(b2Body* body);
void DestroyFixture2D(b2Fixture* fixture);
void DestroyJoint2D(b2Joint* joint);
// What waited for the step's end, destroyed now (the world must not be stepping).
void DestroyDeferredObjects2D();
bool IsPhysics2DWorldStepping();
// True while the world steps, after an error report that the operation (a phrase such as "create a 2D
// body") was refused; false when the world may be changed.
bool RefuseWhileWorldSteps(const char* operation, int instanceID = 0);

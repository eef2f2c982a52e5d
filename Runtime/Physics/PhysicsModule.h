#pragma once

// The 3D physics as the rest of the engine reaches it (IPhysics): rigid-body state for network sync, a
// body's velocity for the audio, the world's gravity, collider extents and material references.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

class Collider;
class Rigidbody;

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

class PhysicsModule : public IPhysics
{
public:
    // No managed collision class exists in this build: scripts receive null.
    ScriptingObjectPtr CreateScriptingCollision(Collision& collision) override;

    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state);
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state);
    Vector3f GetRigidbodyPointVelocity(Rigidbody& body);
    Vector3f GetGravity() override;
    // The height of a capsule collider; other colliders have no extent to set.
    void SetColliderExtent(Collider& collider, float extent);
    int GetColliderMaterialReference(Collider& collider);
};

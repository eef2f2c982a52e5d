#include "Runtime/Physics/PhysicsModule.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

ScriptingObjectPtr PhysicsModule::CreateScriptingCollision(Collision&)
{
    return nullptr;
}

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    physics::Actor* actor = body.GetActor();
    if (actor == nullptr)
        return;
    state.position = FromKit(actor->GetGlobalPosition());
    state.rotation = FromKit(actor->GetGlobalOrientation());
    state.velocity = FromKit(actor->GetLinearVelocity());
    state.angularVelocity = FromKit(actor->GetAngularVelocity());
}

Vector3f PhysicsModule::GetRigidbodyPointVelocity(Rigidbody& body) { return body.GetVelocity(); }

Vector3f PhysicsModule::GetGravity()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? Vector3f(manager->GetGravity()) : Vector3f(0, -9.81f, 0);
}

void PhysicsModule::SetColliderExtent(Collider& collider, float extent)
{
    if (collider.GetClassID() == CapsuleCollider::kClassID)
        static_cast<CapsuleCollider&>(collider).SetHeight(extent);
}

int PhysicsModule::GetColliderMaterialReference(Collider& collider) { return collider.GetMaterialReference(); }

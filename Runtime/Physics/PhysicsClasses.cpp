#include "Runtime/Physics/PhysicsClasses.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothRenderer.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/RaycastCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

void RegisterPhysicsClasses()
{
    PhysicsManager::AddToClassRegistry();
    PhysicMaterial::AddToClassRegistry();
    Rigidbody::AddToClassRegistry();
    Collider::AddToClassRegistry();
    MeshCollider::AddToClassRegistry();
    BoxCollider::AddToClassRegistry();
    SphereCollider::AddToClassRegistry();
    CapsuleCollider::AddToClassRegistry();
    RaycastCollider::AddToClassRegistry();
    ConstantForce::AddToClassRegistry();
    Joint::AddToClassRegistry();
    HingeJoint::AddToClassRegistry();
    SpringJoint::AddToClassRegistry();
    FixedJoint::AddToClassRegistry();
    CharacterJoint::AddToClassRegistry();
    ConfigurableJoint::AddToClassRegistry();
    WheelCollider::AddToClassRegistry();
    CharacterController::AddToClassRegistry();
    Vorna::Cloth::AddToClassRegistry();
    Vorna::InteractiveCloth::AddToClassRegistry();
    ClothRenderer::AddToClassRegistry();
    Vorna::SkinnedCloth::AddToClassRegistry();
}

namespace
{
void RegisterPhysicsManagedCalls()
{
    AddModuleInternalCalls(kPhysicsInternalCalls);
}
}  // namespace

void PhysicsModule::Register()
{
    RegisterModule({&RegisterPhysicsClasses, &RegisterPhysicsManagedCalls});
}

/*
 * Plugs the physics library into the engine through two hooks, one for its classes and one for its
 * managed calls. PhysicsModule::Register only stores the pair in a module record; the work is done
 * when the hooks are called.
 */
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

// Calls each class of VORNA_PHYSICS_CLASS_LIST once. The calls are written out by hand, so a class
// added to the list needs a line here too. PhysicsManager's call also registers StartPhysics and
// StopPhysics, which build and take down the kit.
void RegisterPhysicsClasses()
{
    Rigidbody::AddToClassRegistry();
    PhysicsManager::AddToClassRegistry();
    Collider::AddToClassRegistry();
    Joint::AddToClassRegistry();
    HingeJoint::AddToClassRegistry();
    MeshCollider::AddToClassRegistry();
    BoxCollider::AddToClassRegistry();
    ConstantForce::AddToClassRegistry();
    PhysicMaterial::AddToClassRegistry();
    SphereCollider::AddToClassRegistry();
    CapsuleCollider::AddToClassRegistry();
    FixedJoint::AddToClassRegistry();
    RaycastCollider::AddToClassRegistry();
    CharacterController::AddToClassRegistry();
    CharacterJoint::AddToClassRegistry();
    SpringJoint::AddToClassRegistry();
    WheelCollider::AddToClassRegistry();
    ConfigurableJoint::AddToClassRegistry();
    // Cloth goes ahead of the two classes that derive from it, as Collider and Joint do above,
    // although the class list puts it last.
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

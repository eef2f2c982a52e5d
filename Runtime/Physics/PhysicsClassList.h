/*
 * Keeps the 3D physics classes in a single macro table and, on its last line, hands that table to
 * the macro that declares them.
 */
#pragma once

// The Physics library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/PlayerClassList.h"

// Expands X once for each class with the four values of its row. The rows run by class ID, not
// base before derived: Cloth (183) stands last although InteractiveCloth (160) and SkinnedCloth
// (163) name it as their base, so an expansion must not count on a base having been seen already.
#define VORNA_PHYSICS_CLASS_LIST(X)                 \
    X(Rigidbody, 54, Component, false)              \
    X(PhysicsManager, 55, GlobalGameManager, false) \
    X(Collider, 56, Component, true)                \
    X(Joint, 57, Component, true)                   \
    X(HingeJoint, 59, Joint, false)                 \
    X(MeshCollider, 64, Collider, false)            \
    X(BoxCollider, 65, Collider, false)             \
    X(ConstantForce, 75, Behaviour, false)          \
    X(PhysicMaterial, 134, NamedObject, false)      \
    X(SphereCollider, 135, Collider, false)         \
    X(CapsuleCollider, 136, Collider, false)        \
    X(FixedJoint, 138, Joint, false)                \
    X(RaycastCollider, 140, Collider, false)        \
    X(CharacterController, 143, Collider, false)    \
    X(CharacterJoint, 144, Joint, false)            \
    X(SpringJoint, 145, Joint, false)               \
    X(WheelCollider, 146, Collider, false)          \
    X(ConfigurableJoint, 153, Joint, false)         \
    X(InteractiveCloth, 160, Cloth, false)          \
    X(ClothRenderer, 161, Renderer, false)          \
    X(SkinnedCloth, 163, Cloth, false)              \
    X(Cloth, 183, Behaviour, true)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_PHYSICS_CLASS_LIST)

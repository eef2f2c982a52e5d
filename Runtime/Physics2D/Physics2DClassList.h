/*
 * Holds the table of 2D physics engine classes as an X-macro and expands it once to declare them.
 * Code that needs something for each class can expand the same list with its own X.
 */
#pragma once

// The Physics2D library's engine classes, X(name, class ID, base, abstract): see EngineClassIdentity.h.

#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Player/PlayerClassList.h"

// Rows run by class ID, not by inheritance: AnchoredJoint2D (229) comes before its base Joint2D
// (230), so an expansion must not expect a base to appear first.
#define VORNA_PHYSICS2D_CLASS_LIST(X)                      \
    X(Physics2DSettings, 19, GlobalGameManager, false)     \
    X(Rigidbody2D, 50, Component, false)                   \
    X(Collider2D, 53, Behaviour, true)                     \
    X(CircleCollider2D, 58, Collider2D, false)             \
    X(PolygonCollider2D, 60, PolygonColliderBase2D, false) \
    X(BoxCollider2D, 61, Collider2D, false)                \
    X(PhysicsMaterial2D, 62, NamedObject, false)           \
    X(EdgeCollider2D, 68, Collider2D, false)               \
    X(PolygonColliderBase2D, 69, Collider2D, true)         \
    X(AnchoredJoint2D, 229, Joint2D, true)                 \
    X(Joint2D, 230, Behaviour, true)                       \
    X(SpringJoint2D, 231, AnchoredJoint2D, false)          \
    X(DistanceJoint2D, 232, AnchoredJoint2D, false)        \
    X(HingeJoint2D, 233, AnchoredJoint2D, false)           \
    X(SliderJoint2D, 234, AnchoredJoint2D, false)          \
    X(WheelJoint2D, 235, AnchoredJoint2D, false)

VORNA_DECLARE_ENGINE_CLASSES(VORNA_PHYSICS2D_CLASS_LIST)

#pragma once

// The 2D physics objects as their fuzz target and its seed generator see them: the first input byte
// picks the kind, the rest are the object's stored bytes.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstdint>
#include <vector>

namespace fuzz
{
enum Physics2DKind : uint8_t
{
    kFuzzPhysics2DSettings,
    kFuzzBoxCollider2D,
    kFuzzCircleCollider2D,
    kFuzzEdgeCollider2D,
    kFuzzPhysics2DKinds
};

// The shapes target: a polygon collider or one of the joints.
enum Physics2DShapeKind : uint8_t
{
    kFuzzPolygonCollider2D,
    kFuzzDistanceJoint2D,
    kFuzzHingeJoint2D,
    kFuzzSliderJoint2D,
    kFuzzSpringJoint2D,
    kFuzzWheelJoint2D,
    kFuzzPhysics2DShapeKinds
};

inline int Physics2DShapeClassID(int kind)
{
    const int classes[kFuzzPhysics2DShapeKinds] = {PolygonCollider2D::kClassID, DistanceJoint2D::kClassID,
                                                  HingeJoint2D::kClassID,      SliderJoint2D::kClassID,
                                                  SpringJoint2D::kClassID,     WheelJoint2D::kClassID};
    return classes[kind % kFuzzPhysics2DShapeKinds];
}

// The seed for one object: its kind byte, then its written bytes.
inline std::vector<uint8_t> Physics2DSeed(uint8_t kind, Object& object)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(object, bytes, 0);
    std::vector<uint8_t> seed = {kind};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
}  // namespace fuzz

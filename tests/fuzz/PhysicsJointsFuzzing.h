#pragma once

// The stored 3D joints, wheels and character controllers as their fuzz target and its seed generator
// see them: the first input byte picks the class, the rest are the object's stored bytes.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstdint>
#include <vector>

namespace fuzz
{
enum PhysicsJointKind : uint8_t
{
    kFuzzHingeJoint,
    kFuzzSpringJoint,
    kFuzzFixedJoint,
    kFuzzCharacterJoint,
    kFuzzConfigurableJoint,
    kFuzzWheelCollider,
    kFuzzCharacterController,
    kFuzzPhysicsJointKinds
};

inline int PhysicsJointClassID(int kind)
{
    const int classes[kFuzzPhysicsJointKinds] = {HingeJoint::kClassID, SpringJoint::kClassID, FixedJoint::kClassID,
                                                 CharacterJoint::kClassID, ConfigurableJoint::kClassID,
                                                 WheelCollider::kClassID, CharacterController::kClassID};
    return classes[kind % kFuzzPhysicsJointKinds];
}

// The seed for one object: its kind byte, then its written bytes.
inline std::vector<uint8_t> PhysicsJointSeed(uint8_t kind, Object& object)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(object, bytes, 0);
    std::vector<uint8_t> seed = {kind};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
}  // namespace fuzz

// A 3D joint (hinge, spring, fixed, character or configurable) read from its stored bytes, repaired and
// built between two falling bodies over a box floor (its stored connected body may name the other
// body, its own or none), moved from outside and stepped. Stored limits, drives, motions and anchors
// are outside data: malformed input must end in clamped values, no joint or an error report, never a
// fault.

#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Transform.h"
#include "tests/Runtime/Physics/PhysicsEngineStartup.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/PhysicsJointsFuzzing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
PhysicsManager* gFuzzPhysics = nullptr;

GameObject& MakeFuzzBody(const char* name, const Vector3f& position, int colliderClassID, bool withBody)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    gameObject->GetTransform()->SetPosition(position);
    std::string error;
    if (withBody)
        AddComponent(*gameObject, Rigidbody::kClassID, error);
    AddComponent(*gameObject, colliderClassID, error);
    return *gameObject;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    gFuzzPhysics = &StartPhysicsEngine(0.02f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    const int classID = fuzz::PhysicsJointClassID(data[0] % fuzz::kFuzzPhysicsJointKinds);
    std::vector<GameObject*> scene;
    GameObject& floor = MakeFuzzBody("floor", Vector3f(0, -0.5f, 0), BoxCollider::kClassID, false);
    floor.GetTransform()->SetLocalScale(Vector3f(20, 1, 20));
    GameObject& first = MakeFuzzBody("first", Vector3f(0, 3, 0), SphereCollider::kClassID, true);
    GameObject& second = MakeFuzzBody("second", Vector3f(1, 4, 0), BoxCollider::kClassID, true);
    scene = {&floor, &first, &second};

    auto* joint = static_cast<Joint*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes, bytes + length);
    ReadObjectFromMemory(*joint, buffer, 0);
    // The stored reference names no object of this process: the last byte picks what it is bound to.
    const int target = length > 0 ? bytes[length - 1] % 3 : 0;
    joint->SetConnectedBody(target == 0   ? static_cast<Rigidbody*>(second.FindComponentDerivedFrom(Rigidbody::kClassID))
                            : target == 1 ? static_cast<Rigidbody*>(first.FindComponentDerivedFrom(Rigidbody::kClassID))
                                          : nullptr);
    first.AddComponentInternal(joint);
    joint->CheckConsistency();
    joint->PostLoad(0);
    // Moved from outside: the frames follow the new pose.
    second.GetTransform()->SetPosition(Vector3f(-1, 5, 0));
    joint->SetAnchor(Vector3f(0.5f, 0, 0));
    TimeManager* time = GetTimeManager();
    for (int step = 0; step < 12; ++step)
    {
        time->SetFrameTime(step * 0.02 + 0.01);
        gFuzzPhysics->FixedStep();
    }
    for (GameObject* gameObject : scene)
        DestroyObjectImmediate(gameObject, true);
    return 0;
}

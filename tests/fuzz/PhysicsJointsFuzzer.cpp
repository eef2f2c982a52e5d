// A 3D joint (hinge, spring, fixed, character or configurable) read from its stored bytes, repaired and
// built between two falling bodies over a box floor (its stored connected body may name the other
// body, its own or none), moved from outside and stepped. Or a wheel read the same way and hung on the
// first body, or a character controller that walks, falls by root motion and is teleported. Stored
// limits, drives, motions, anchors, measures and friction curves are outside data: malformed input must
// end in clamped values, no kit object or an error report, never a fault.

#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Time/TimeManager.h"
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

    Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes, bytes + length);
    ReadObjectFromMemory(*object, buffer, 0);
    CharacterController* controller = nullptr;
    if (classID == WheelCollider::kClassID)
    {
        auto* wheel = static_cast<WheelCollider*>(object);
        first.AddComponentInternal(wheel);
        wheel->CheckConsistency();
        wheel->PostLoad(0);
        wheel->EnsureCreated();
        first.GetTransform()->SetLocalScale(Vector3f(1, -2, 1));
        wheel->SetMass(0.0f);
    }
    else if (classID == CharacterController::kClassID)
    {
        GameObject* walker = CreateGameObjectWithComponents("walker", {"Transform"});
        walker->GetTransform()->SetPosition(Vector3f(3, 1, 0));
        scene.push_back(walker);
        controller = static_cast<CharacterController*>(object);
        walker->AddComponentInternal(controller);
        controller->CheckConsistency();
        controller->PostLoad(0);
        controller->SetIsTrigger(true);
    }
    else
    {
        auto* joint = static_cast<Joint*>(object);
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
    }
    TimeManager* time = GetTimeManager();
    for (int step = 0; step < 12; ++step)
    {
        time->SetFrameTime(step * 0.02 + 0.01);
        gFuzzPhysics->FixedStep();
        if (controller != nullptr)
        {
            controller->Move(Vector3f(0.2f, -0.1f, 0.05f));
            CharacterController::RootMotionRecord motion{Vector3f(0, 0.1f, 0.1f), Quaternionf(0, 0, 0, 1), step * 0.2f - 0.5f, false};
            controller->ApplyRootMotion(motion);
            if (step == 6)
                controller->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 2, 0));
        }
    }
    for (GameObject* gameObject : scene)
        DestroyObjectImmediate(gameObject, true);
    return 0;
}

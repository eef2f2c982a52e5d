// The 2D physics settings or a box, circle or edge collider read from its stored bytes, repaired and
// awoken, then stepped: the settings with a small scene of falling shapes on an edge floor, a collider
// on a body of its own falling onto that floor beside a static copy. Malformed input must end in
// clamped values, skipped shapes or an error report, never a fault (Box2D's own checks abort).

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/Physics2DFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
Physics2DSettings* gFuzzSettings = nullptr;

GameObject& MakeObject(const char* name, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

Component& Add(GameObject& gameObject, int classID)
{
    std::string error;
    return *AddComponent(gameObject, classID, error);
}

// A floor of two edge segments and the given shapes falling onto it, stepped and interpolated.
void StepScene(std::vector<GameObject*>& scene)
{
    GameObject& floor = MakeObject("floor", Vector3f(0, 0, 0));
    const Vector2f points[3] = {{-10, 0}, {0, -1}, {10, 0}};
    static_cast<EdgeCollider2D&>(Add(floor, EdgeCollider2D::kClassID)).SetPoints(points, 3);
    scene.push_back(&floor);
    Physics2DManager* manager = GetPhysics2DManager();
    TimeManager* time = GetTimeManager();
    for (int step = 0; step < 12; ++step)
    {
        time->SetFrameTime(step * 0.02);
        manager->FixedUpdate();
        time->SetFrameTime(step * 0.02 + 0.01);
        manager->DynamicUpdate();
    }
    for (GameObject* gameObject : scene)
        DestroyObjectImmediate(gameObject);
    scene.clear();
}

template<class T>
void ReadRepaired(T& object, const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data, data + size);
    ReadObjectFromMemory(object, buffer, 0);
    object.CheckConsistency();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    CreateFieldRenameRegistry();
    RegisterAllClasses();
    RegisterGameObjectClasses();
    RegisterPlayerManagerClasses();
    RegisterPhysics2DClasses();
    InitializeEngineClasses();
    RegisterMissingManagerClasses();
    CreateMessageHandler();
    CallClassInitializeHooks();
    BuildMessageHandlerTables();
    InitializeManagerContext();
    CreateTagAndLayerTables();
    auto* time = static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    time->SetFixedDeltaTime(0.02f);
    SetManagerInContext(kTimeManager, time);
    gFuzzSettings = static_cast<Physics2DSettings*>(
        ProduceObject(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kPhysics2DSettings, gFuzzSettings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    std::vector<GameObject*> scene;
    const int kind = data[0] % fuzz::kFuzzPhysics2DKinds;
    if (kind == fuzz::kFuzzPhysics2DSettings)
    {
        ReadRepaired(*gFuzzSettings, bytes, length);
        // The iteration counts are the file's choice; the fuzzer holds them small so that a step of
        // a billion iterations does not pass for a hang.
        gFuzzSettings->SetIterations(std::min(gFuzzSettings->GetVelocityIterations(), 64),
                                     std::min(gFuzzSettings->GetPositionIterations(), 64));
        gFuzzSettings->PostLoad(0);
        const int classes[3] = {BoxCollider2D::kClassID, CircleCollider2D::kClassID, EdgeCollider2D::kClassID};
        for (int i = 0; i < 3; ++i)
        {
            GameObject& shape = MakeObject("shape", Vector3f(i - 1.0f, 2.0f + i, 0));
            Add(shape, Rigidbody2D::kClassID);
            Add(shape, classes[i]);
            scene.push_back(&shape);
        }
        StepScene(scene);
        gFuzzSettings->ResetToDefaults();
        gFuzzSettings->PostLoad(0);
        return 0;
    }
    const int classID = kind == fuzz::kFuzzBoxCollider2D      ? BoxCollider2D::kClassID
                        : kind == fuzz::kFuzzCircleCollider2D ? CircleCollider2D::kClassID
                                                              : EdgeCollider2D::kClassID;
    for (bool withBody : {true, false})
    {
        auto* collider = static_cast<Collider2D*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        ReadRepaired(*collider, bytes, length);
        GameObject& holder = MakeObject("holder", Vector3f(0, withBody ? 3.0f : 1.0f, 0));
        if (withBody)
            Add(holder, Rigidbody2D::kClassID);
        holder.AddComponentInternal(collider);
        scene.push_back(&holder);
    }
    StepScene(scene);
    return 0;
}

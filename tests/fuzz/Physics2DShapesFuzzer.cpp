// A polygon collider or a 2D joint read from its stored bytes, repaired and built in a world: the
// polygon on a body of its own falling onto an edge floor beside a static copy, a joint between two
// bodies (its stored connected body may name either or none) and stepped. Stored paths and joint
// settings are outside data: malformed input must end in skipped paths or pieces, no joint or an error
// report, never a fault (Box2D's own checks abort).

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

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
GameObject& MakeShapeObject(const char* name, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

Component& AddShapeComponent(GameObject& gameObject, int classID)
{
    std::string error;
    return *AddComponent(gameObject, classID, error);
}

template<class T>
void ReadShapeRepaired(T& object, const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data, data + size);
    ReadObjectFromMemory(object, buffer, 0);
    object.CheckConsistency();
}

void StepShapes(std::vector<GameObject*>& scene)
{
    GameObject& floor = MakeShapeObject("floor", Vector3f(0, 0, 0));
    const Vector2f points[3] = {{-10, 0}, {0, -1}, {10, 0}};
    static_cast<EdgeCollider2D&>(AddShapeComponent(floor, EdgeCollider2D::kClassID)).SetPoints(points, 3);
    scene.push_back(&floor);
    Physics2DManager* manager = GetPhysics2DManager();
    TimeManager* time = GetTimeManager();
    std::vector<RaycastHit2D> hits;
    std::vector<Collider2D*> found;
    for (int step = 0; step < 12; ++step)
    {
        time->SetFrameTime(step * 0.02);
        manager->FixedUpdate();
        manager->RaycastAll(Vector2f(-5, 1), Vector2f(1, 0), -1, hits, INFINITY, -INFINITY, INFINITY);
        manager->OverlapPointAll(Vector2f(0, 1), -1, -INFINITY, INFINITY, found);
    }
    for (GameObject* gameObject : scene)
        DestroyObjectImmediate(gameObject);
    scene.clear();
}
}  // namespace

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
    auto* settings = static_cast<Physics2DSettings*>(
        ProduceObject(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kPhysics2DSettings, settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    const int kind = data[0] % fuzz::kFuzzPhysics2DShapeKinds;
    const int classID = fuzz::Physics2DShapeClassID(kind);
    std::vector<GameObject*> scene;
    if (kind == fuzz::kFuzzPolygonCollider2D)
    {
        for (bool withBody : {true, false})
        {
            auto* collider = static_cast<Collider2D*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
            ReadShapeRepaired(*collider, bytes, length);
            GameObject& holder = MakeShapeObject("holder", Vector3f(0, withBody ? 3.0f : 1.0f, 0));
            if (withBody)
                AddShapeComponent(holder, Rigidbody2D::kClassID);
            holder.AddComponentInternal(collider);
            scene.push_back(&holder);
        }
        StepShapes(scene);
        return 0;
    }
    // Two bodies; the joint goes on the first, connected to the other, to itself or to the ground.
    GameObject& first = MakeShapeObject("first", Vector3f(0, 3, 0));
    AddShapeComponent(first, Rigidbody2D::kClassID);
    AddShapeComponent(first, CircleCollider2D::kClassID);
    GameObject& second = MakeShapeObject("second", Vector3f(1, 4, 0));
    auto& secondBody = static_cast<Rigidbody2D&>(AddShapeComponent(second, Rigidbody2D::kClassID));
    AddShapeComponent(second, BoxCollider2D::kClassID);
    scene.push_back(&first);
    scene.push_back(&second);
    auto* joint = static_cast<Joint2D*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadShapeRepaired(*joint, bytes, length);
    const int target = length > 0 ? bytes[length - 1] % 3 : 0;
    joint->SetConnectedRigidbody(target == 0   ? &secondBody
                                 : target == 1 ? static_cast<Rigidbody2D*>(first.FindComponentOfExactClass(Rigidbody2D::kClassID))
                                               : nullptr);
    first.AddComponentInternal(joint);
    joint->Recreate(false);
    // Moved from outside: the joint is made again at the new pose.
    second.GetTransform()->SetPosition(Vector3f(-1, 5, 0));
    StepShapes(scene);
    return 0;
}

#pragma once

// The scene the 2D fuzz targets build their objects into: game objects with components, objects read
// from the input and repaired, and an edge floor the objects fall onto for a few fixed steps.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz
{
inline GameObject& MakePhysics2DObject(const char* name, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

inline Component& AddPhysics2DComponent(GameObject& gameObject, int classID)
{
    std::string error;
    return *AddComponent(gameObject, classID, error);
}

// Reads the object from its stored bytes, then repairs it as loading does.
template<class T>
void ReadRepaired(T& object, const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data, data + size);
    ReadObjectFromMemory(object, buffer, 0);
    object.CheckConsistency();
}

// Adds a floor of two edge segments to the scene, runs 12 fixed steps (afterStep(step) after each)
// and destroys the scene.
template<class AfterStep>
void StepOnEdgeFloor(std::vector<GameObject*>& scene, AfterStep afterStep)
{
    GameObject& floor = MakePhysics2DObject("floor", Vector3f(0, 0, 0));
    const Vector2f points[3] = {{-10, 0}, {0, -1}, {10, 0}};
    static_cast<EdgeCollider2D&>(AddPhysics2DComponent(floor, EdgeCollider2D::kClassID)).SetPoints(points, 3);
    scene.push_back(&floor);
    Physics2DManager* manager = GetPhysics2DManager();
    TimeManager* time = GetTimeManager();
    for (int step = 0; step < 12; ++step)
    {
        time->SetFrameTime(step * 0.02);
        manager->FixedUpdate();
        afterStep(step);
    }
    for (GameObject* gameObject : scene)
        DestroyObjectImmediate(gameObject);
    scene.clear();
}

// A collider read from the input on a game object with a rigid body of its own, falling, and the same
// again on a static game object below it.
inline void AddReadColliderPair(std::vector<GameObject*>& scene, int classID, const uint8_t* data, size_t size)
{
    for (bool withBody : {true, false})
    {
        auto* collider = static_cast<Collider2D*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        ReadRepaired(*collider, data, size);
        GameObject& holder = MakePhysics2DObject("holder", Vector3f(0, withBody ? 3.0f : 1.0f, 0));
        if (withBody)
            AddPhysics2DComponent(holder, Rigidbody2D::kClassID);
        holder.AddComponentInternal(collider);
        scene.push_back(&holder);
    }
}
}  // namespace fuzz

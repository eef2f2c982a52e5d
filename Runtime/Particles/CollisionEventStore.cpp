/*
 * Keeps two arrays of collision events and delivers their messages to game objects. m_Current
 * selects the array being filled, and the other one holds the finished events. An array has to be
 * sorted after it is filled and before SwapBuffers makes it the finished one, because
 * SendCollisionMessages recognises repeats only by comparing neighbours.
 */
#include "Runtime/Particles/CollisionEventStore.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/GameObject.h"

#include <algorithm>
#include <vector>

CollisionEventStore::CollisionEventStore() : m_Events{DynamicArray<CollisionEventRecord>(kMemParticles),
                                                      DynamicArray<CollisionEventRecord>(kMemParticles)}
{
}

void CollisionEventStore::Clear()
{
    m_Events[0].ClearDealloc();
    m_Events[1].ClearDealloc();
}

void CollisionEventStore::SortByComponent()
{
    // The sort is not stable: events of one component stand together, but their order among
    // themselves is not kept.
    DynamicArray<CollisionEventRecord>& events = m_Events[m_Current];
    std::sort(events.begin(), events.end(), [](const CollisionEventRecord& a, const CollisionEventRecord& b) {
        return a.componentInstanceID < b.componentInstanceID;
    });
}

void CollisionEventStore::SwapBuffers()
{
    // The index must flip before the clearing. Going from 1 to 0, array 0 is emptied and array 1,
    // just filled, stays readable; the other way round the new events would be lost.
    m_Current = (m_Current + 1) % 2;
    m_Events[m_Current].ClearDealloc();
}

namespace
{
// Accepts the id of a game object or of a component. The class is checked before each cast, and an
// unknown id or another kind of object gives null.
GameObject* GameObjectOfInstance(int instanceID)
{
    Object* object = FindObjectInRegistry(instanceID);
    if (object == nullptr)
        return nullptr;
    if (object->GetCachedClassID() == GameObject::kClassID)
        return static_cast<GameObject*>(object);
    if (!IsDerivedFromClassID(object->GetCachedClassID(), Component::kClassID))
        return nullptr;
    return static_cast<Component*>(object)->GetGameObjectPtr();
}
}

void CollisionEventStore::SendCollisionMessages(ParticleSystem& system)
{
    const DynamicArray<CollisionEventRecord>& finished = system.GetParticles().collisionEvents.GetFinishedEvents();
    if (finished.Empty())
        return;
    const std::vector<CollisionEventRecord> events(finished.begin(), finished.end());
    const int systemID = system.GetInstanceID();
    int delivered = -1;
    for (const CollisionEventRecord& event : events)
    {
        const int key = event.componentInstanceID;
        if (key == delivered)
            continue;
        // The system may have gone with its game object in an earlier handler.
        GameObject* own = GameObjectOfInstance(systemID);
        if (own == nullptr)
            return;
        GameObject* hit = GameObjectOfInstance(key);
        if (hit == nullptr)
            continue;
        // Set before the handlers run, so keys 7, 7, 9 give one round for 7 and one for 9, even if
        // a handler destroys the first object.
        delivered = key;
        const int hitID = hit->GetInstanceID();
        MessageData toSystem;
        toSystem.SetPointer(kParticleCollisionEvent.parameterType, hit);
        own->SendMessage(kParticleCollisionEvent, toSystem);
        // The first handler may have destroyed either object, so both pointers are stale here and
        // are fetched again by id.
        hit = static_cast<GameObject*>(FindObjectInRegistry(hitID));
        own = GameObjectOfInstance(systemID);
        if (hit == nullptr || own == nullptr)
            continue;
        MessageData toHit;
        toHit.SetPointer(kParticleCollisionEvent.parameterType, own);
        hit->SendMessage(kParticleCollisionEvent, toHit);
    }
}

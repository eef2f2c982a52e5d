#pragma once

// The particle collisions of a system recorded for scripts: two event arrays used in turns, so that the
// update job fills one while the events of the previous frame stay readable in the other. After the
// jobs, on the main thread, "OnParticleCollision" goes once per hit component to the system's game
// object and to the hit object's game object.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstdint>

class ParticleSystem;

struct CollisionEventRecord
{
    Vector3f intersection; // world space
    Vector3f normal;       // world space
    Vector3f velocity;     // incoming velocity, world space
    int32_t colliderInstanceID;
    int32_t componentInstanceID; // whose game object receives the message; the sort key
};

class CollisionEventStore
{
public:
    CollisionEventStore();

    // Empties and frees both arrays.
    void Clear();
    void AddEvent(const CollisionEventRecord& event) { m_Events[m_Current].PushBack(event); }
    // Ascending by component, so that each component's events stand together.
    void SortByComponent();
    // The other array becomes current and is emptied and freed.
    void SwapBuffers();
    // Sends the messages of the array that is not current (the one the last update filled). Handlers
    // run scripts, which may destroy the system, this store or any hit object: the events are walked
    // from a copy and the system is looked up again after every message.
    static void SendCollisionMessages(ParticleSystem& system);

    const DynamicArray<CollisionEventRecord>& GetCurrentEvents() const { return m_Events[m_Current]; }
    const DynamicArray<CollisionEventRecord>& GetFinishedEvents() const { return m_Events[1 - m_Current]; }
    int GetCurrent() const { return m_Current; }

private:
    DynamicArray<CollisionEventRecord> m_Events[2];
    int32_t m_Current = 0;
};

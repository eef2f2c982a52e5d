#pragma once

// The two records every module call receives: the system's serialized settings and its run-time state.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ParticleSystem;

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }

    void CheckConsistency()
    {
        // NaN fails every comparison; it becomes the lower bound.
        lengthInSec = lengthInSec >= 0.1f ? std::min(lengthInSec, 100000.0f) : 0.1f;
        startDelay = startDelay >= 0.0f ? startDelay : 0.0f;
        speed = speed >= 0.0f ? speed : 0.0f;
    }
};

// A copy of a sub-emitter system's emission settings, taken on the main thread before the parent's
// update, so that the parent's job evaluates the child's emission without touching the child.
struct SubEmitterSnapshot
{
    EmissionModule emission;
    float startDelay = 0.0f;
    float duration = 0.0f; // the child's loop length, or the largest float when the child loops
    ParticleSystem* system = nullptr;
};

// One emission a parent particle asks of a sub-emitter system.
struct SubEmitEvent
{
    float spacing;
    float carry;
    Vector3f position; // world position of the parent particle
    Vector3f velocity; // world velocity of the parent particle
    int32_t kind;      // SubEmitterKind
    int32_t emitterIndex;
    int32_t count;
    int32_t continuousCount;
    float step;
    float time; // in the child's timeline
    float age;  // time since the event
};
static_assert(sizeof(SubEmitEvent) == 60, "a queued sub-emission takes 60 bytes");

// One step's emission recorded by the analytic path: its particles are built later in their final state.
struct EmissionRecord
{
    float time;     // loop time at the end of the step that emitted
    float age;      // time since that step ended
    float carry;    // emission carry after the step
    float spacing;  // seconds between two continuous particles
    int32_t count;
    uint64_t continuousCount; // how many of them are spread over the step; the rest are bursts
};

// One active wind zone as the external forces module reads it during a frame.
struct WindZoneSample
{
    Vector3f position;  // world position of the zone
    Vector3f direction; // third column of the zone's local-to-world matrix, scale included
    int32_t mode;       // 0 directional, 1 spherical, others ignored
    float radius;
    float strength; // main wind times its pulse at the frame's time
};

// A collision plane n . x + distance = 0 in particle space, n of unit length.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
};

struct ParticleSystemRuntimeState
{
    float pendingTime = 0.0f;
    float remainingDelay = 0.0f;
    bool playing = false;
    bool restartPending = true;
    bool emissionStopped = false;
    int64_t rayBudget = 0;
    uint64_t nextRaycastParticle = 0;
    bool drivenAsSubEmitter = false;
    bool deferSubEmits = false;
    bool proceduralAllowed = true;
    bool proceduralInvalid = false;
    bool culled = false;
    double cullTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    Vector3f boundsMin{0.0f, 0.0f, 0.0f};
    Vector3f boundsMax{0.0f, 0.0f, 0.0f};
    float loopTime = 0.0f;
    // Per update: the sub-emitter snapshots by kind and, while the update runs on a job, the queue of
    // their emissions with its fixed capacity; full queues drop further events.
    std::vector<SubEmitterSnapshot> birthSubEmitters;
    std::vector<SubEmitterSnapshot> collisionSubEmitters;
    std::vector<SubEmitterSnapshot> deathSubEmitters;
    // The snapshots of a kind (0 birth, 1 collision, 2 death).
    std::vector<SubEmitterSnapshot>& SubEmittersOfKind(int kind)
    {
        return kind == 0 ? birthSubEmitters : (kind == 1 ? collisionSubEmitters : deathSubEmitters);
    }
    void ClearSubEmitters()
    {
        birthSubEmitters.clear();
        collisionSubEmitters.clear();
        deathSubEmitters.clear();
    }
    DynamicArray<SubEmitEvent> subEmitEvents{kMemParticles};
    size_t subEmitEventCapacity = 0;
    EmissionState emissionState;
    // The analytic path's emissions, from the start of an analytic simulate to the next clear.
    DynamicArray<EmissionRecord> emissionRecords{kMemDynamicArray};
    // Sub-emissions that found the queue full since the system started (dropped without a report).
    uint64_t droppedSubEmits = 0;
    // Gravity in particle space for the coming update, captured on the main thread.
    Vector3f gravity{0.0f, 0.0f, 0.0f};
    // Captured on the main thread for one frame: the wind zones (external forces module) and the
    // collision planes (collision module, planes type).
    DynamicArray<WindZoneSample> windZoneSamples{kMemParticles};
    DynamicArray<CollisionPlane> collisionPlanes{kMemParticles};

    // Advances the loop time by one step and ages the queued sub-emissions.
    void Tick(float step, float lengthInSec, bool looping)
    {
        loopTime += step;
        for (SubEmitEvent& event : subEmitEvents)
            event.age += step;
        if (looping)
        {
            if (loopTime > lengthInSec)
            {
                loopTime -= lengthInSec;
                ++loopCount;
            }
        }
        else
            loopTime = std::min(loopTime, lengthInSec);
    }

    ParticleSystemRuntimeState()
    {
        localToWorld.SetIdentity();
        worldToLocal.SetIdentity();
    }
};

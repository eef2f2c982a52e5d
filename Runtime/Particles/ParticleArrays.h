#pragma once

// The live particles of one particle system as a structure of arrays: one growable array per
// attribute, all as long as the particle count, the particles packed densely in [0, count).

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/CollisionEventStore.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays
{
public:
    enum { kMaxBirthAccumulators = 2 };
    // Bytes per particle of a packed buffer with every optional array present.
    static constexpr size_t kMaxBytesPerParticle = 3 * sizeof(Vector3f) + 2 * sizeof(float) + sizeof(float) +
                                                   sizeof(ColorRGBA32) + sizeof(uint32_t) + 2 * sizeof(float) +
                                                   sizeof(Vector3f) + kMaxBirthAccumulators * sizeof(float);

    DynamicArray<Vector3f> position;
    DynamicArray<Vector3f> velocity;
    DynamicArray<Vector3f> stepVelocity;
    DynamicArray<Vector3f> rotationAxis;
    DynamicArray<float> rotation;
    DynamicArray<float> rotationSpeed;
    DynamicArray<float> size;
    DynamicArray<ColorRGBA32> color;
    DynamicArray<uint32_t> seed;
    DynamicArray<float> remainingLifetime;
    DynamicArray<float> startLifetime;
    DynamicArray<float> birthAccumulator[kMaxBirthAccumulators];
    // Collision events for scripts; not per particle (killing and swapping particles leave it alone).
    CollisionEventStore collisionEvents;

    bool hasRotationAxis = false;
    bool hasRotationSpeed = false;
    bool hasCollisionEvents = false;
    int32_t birthAccumulatorCount = 0;

    uint64_t GetParticleCount() const { return position.Size(); }
    // Entries past the old count are left for the caller to fill; growth is exact.
    void SetParticleCount(size_t count);
    // Moves the last live particle (count - 1) into slot index and lowers count; the caller resizes
    // the storage to the new count after its pass.
    void KillParticle(size_t index, size_t& count);
    void SwapParticles(size_t i, size_t j);

    void EnableRotationAxis();
    void EnableRotationSpeed();
    void AddBirthAccumulators(int count);
    // Switching the events off frees the recorded ones.
    void SetCollisionEventsEnabled(bool enabled)
    {
        if (enabled == hasCollisionEvents)
            return;
        hasCollisionEvents = enabled;
        if (!enabled)
            collisionEvents.Clear();
    }
    bool IsCollisionEventsEnabled() const { return hasCollisionEvents; }

    // Copies every particle of source into this storage from firstIndex on; this storage must already
    // hold firstIndex + source's count particles.
    void AppendFrom(const ParticleArrays& source, size_t firstIndex, bool copyAxes, bool copyAccumulators);

    // Turns every array in use into a view of its region of buffer (see kMaxBytesPerParticle), each
    // count entries long, in the order position, velocity, stepVelocity, rotation, rotationSpeed,
    // size, color, seed, remainingLifetime, startLifetime, rotationAxis, accumulators.
    void AttachToBuffer(void* buffer, size_t count);
    // Bytes AttachToBuffer needs for count particles with the arrays now in use.
    size_t GetBufferSize(size_t count) const;

private:
    template<class Function>
    void ForEachArrayInUse(Function&& function);
};

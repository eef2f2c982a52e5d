#pragma once

// The raycast service of the 3D world (IRaycast), through which other modules test rays and segments
// against the colliders without knowing the physics. Each shape test runs under the service's lock.

#include "Runtime/Player/Modules/IRaycast.h"

#include <mutex>

class PhysicsRaycast : public IRaycast
{
public:
    // At most this many shapes near a batch's segments are tested.
    static constexpr int kMaximumBatchShapes = 256;

    bool Raycast(const Ray& ray, uint32_t layerMask, RaycastServiceHit& hit, float distance) override;
    int BatchRaycast(const RaycastEntry* entries, int count, BatchRaycastResult* results, uint32_t layerMask,
                     bool staticOnly) override;

private:
    std::mutex m_Lock;
};

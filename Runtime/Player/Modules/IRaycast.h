#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

// One ray of a batch: 28 bytes, a caller's value then the segment from start to end.
struct RaycastEntry
{
    int32_t userValue;
    Vector3f start;
    Vector3f end;
};
static_assert(sizeof(RaycastEntry) == 28, "raycast entries are stored 28 bytes apart");

// A hit of the raycast service: where, the surface normal, the hit collider's instance ID and that of
// its rigid body (the collider's own when it has none).
struct RaycastServiceHit
{
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

// One result of a batch: the index of the entry and its nearest solid hit.
struct BatchRaycastResult
{
    int32_t entryIndex;
    RaycastServiceHit hit;
};

// The batch raycast service of the 3D physics. Without physics nothing is installed; the operations of
// this base hit nothing.
class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // The nearest hit along the ray (unit direction) within the distance, on the layers of the mask.
    virtual bool Raycast(const Ray& ray, uint32_t layerMask, RaycastServiceHit& hit, float distance) { return false; }
    // The nearest solid (non-trigger) hit of each entry's segment; results has room for one per entry.
    // Answers how many results were written.
    virtual int BatchRaycast(const RaycastEntry* entries, int count, BatchRaycastResult* results, uint32_t layerMask,
                             bool staticOnly)
    {
        return 0;
    }
};

// Null while the 3D physics is not registered.
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* raycast);

// The box over all start and end points, as (minimum, maximum); with no entries the minimum is +infinity
// and the maximum -infinity on every axis.
void GetRaycastEntriesBounds(const RaycastEntry* entries, int count, Vector3f& minimum, Vector3f& maximum);
// Whether the entry's box overlaps one of the boxes; touching counts. False for no boxes.
bool RaycastEntryOverlapsAny(const RaycastEntry& entry, const AABB* boxes, int count);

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

// The batch raycast service of the 3D physics; its operations are the module's own.
class IRaycast
{
public:
    virtual ~IRaycast() = default;
};

extern InstallSlot<IRaycast> gRaycastModule;
inline IRaycast* GetRaycastInterface() { return gRaycastModule.Get(); }
inline void SetRaycastInterface(IRaycast* raycast) { gRaycastModule.Install(raycast); }

// The box over all start and end points, as (minimum, maximum); with no entries the minimum is +infinity
// and the maximum -infinity on every axis.
void GetRaycastEntriesBounds(const RaycastEntry* entries, int count, Vector3f& minimum, Vector3f& maximum);
// Whether the entry's box overlaps one of the boxes; touching counts. False for no boxes.
bool RaycastEntryOverlapsAny(const RaycastEntry& entry, const AABB* boxes, int count);

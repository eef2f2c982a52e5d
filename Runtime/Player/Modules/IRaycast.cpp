/*
 * Holds the slot of the raycast service and the box arithmetic for ray entries, which works
 * without a service. The overlap test replaces a segment by its axis-aligned box, so it can report
 * a box that a diagonal segment itself misses.
 */
#include "Runtime/Player/Modules/IRaycast.h"

#include <cmath>
#include <limits>

namespace
{
constinit InstallSlot<IRaycast> gRaycast;
}

IRaycast* GetRaycastInterface()
{
    return gRaycast.Get();
}

void SetRaycastInterface(IRaycast* raycast)
{
    gRaycast.Install(raycast);
}

namespace
{
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    // Centres 3 apart with extents 1 and 2 give 3 <= 3, so touching boxes overlap.
    const Vector3f distance = a.m_Center - b.m_Center;
    const Vector3f reach = a.m_Extents + b.m_Extents;
    return std::fabs(distance.x) <= reach.x && std::fabs(distance.y) <= reach.y && std::fabs(distance.z) <= reach.z;
}
}

void GetRaycastEntriesBounds(const RaycastEntry* entries, int count, Vector3f& minimum, Vector3f& maximum)
{
    // Starting inverted lets the first entry replace both corners.
    const float infinity = std::numeric_limits<float>::infinity();
    minimum = Vector3f(infinity, infinity, infinity);
    maximum = Vector3f(-infinity, -infinity, -infinity);
    for (int i = 0; i < count; ++i)
    {
        minimum = Min(minimum, Min(entries[i].start, entries[i].end));
        maximum = Max(maximum, Max(entries[i].start, entries[i].end));
    }
}

bool RaycastEntryOverlapsAny(const RaycastEntry& entry, const AABB* boxes, int count)
{
    // A segment from x = 4 to x = 0 has difference -4; fabs keeps the half size at 2 instead of
    // -2.
    const Vector3f difference = entry.end - entry.start;
    const AABB entryBox((entry.start + entry.end) * 0.5f,
                        Vector3f(std::fabs(difference.x), std::fabs(difference.y), std::fabs(difference.z)) * 0.5f);
    for (int i = 0; i < count; ++i)
    {
        if (IntersectAABBAABBInclusive(entryBox, boxes[i]))
            return true;
    }
    return false;
}

#pragma once

// The questions scripts and the UI ask of the 2D world: which colliders a 2D ray or a 3D ray meets, in
// which order and where, and which colliders contain a point. Every query filters by layer mask, by the
// world z of the collider's transform (the depth range) and, unless the settings let rays hit triggers,
// skips trigger fixtures. Queries see the poses of the last fixed step. Main thread only, never from
// inside the step.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Collider2D;

// One hit. The layout is shared with the managed record (40 bytes): the last field holds the native
// collider inside the engine and the collider's managed object once it is handed to a script.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    union
    {
        Collider2D* collider;
        void* managedCollider;
    };
    RaycastHit2D() : centroid(0, 0), point(0, 0), normal(0, 0), collider(nullptr) {}
};
static_assert(sizeof(RaycastHit2D) == 40, "the 2D hit record is 40 bytes");

// Rays are at most this long: an infinite distance casts this far and reports fractions in units.
constexpr float kRaycast2DInfiniteLength = 100000.0f;

// The depth range a query uses: infinities become the largest finite floats, a minimum not below the
// maximum swaps the two.
void NormalizeDepthRange2D(float& minDepth, float& maxDepth);

// The queries themselves are members of Physics2DManager (Raycast, RaycastAll, GetRayIntersection,
// GetRayIntersectionAll, OverlapPoint, OverlapPointAll).

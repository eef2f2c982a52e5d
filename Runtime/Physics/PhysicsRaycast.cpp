/*
 * Finds what rays and segments hit among the physics scene's shapes and reports it as points,
 * normals and instance IDs. A single ray goes straight to the physics manager. A batch first
 * collects the shapes near the box around its segments, then narrows that list per segment by
 * bounding box. Only segments with a shape left are cast, and the nearest solid hit on one of
 * those shapes becomes the result.
 */
#include "Runtime/Physics/PhysicsRaycast.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Gives flat boxes some thickness, as an axis-aligned segment has a box of zero width, and also
// serves as the tolerance for hits just behind a segment's start.
constexpr float kBoxMargin = 1e-5f;
// The kit's ray against a convex shape misses a surface that the ray starts within its collision margin
// (a few centimetres), which a short segment ending just past the surface does (a particle's step).
// Segments are cast from this far behind their start; hits behind the start are then dropped.
constexpr float kSegmentBackoff = 0.1f;

// The body ID falls back to the collider's own ID when there is no rigidbody, and both IDs are 0
// without a collider.
RaycastServiceHit ServiceHit(const Vector3f& point, const Vector3f& normal, Collider* collider)
{
    RaycastServiceHit hit;
    hit.point = point;
    hit.normal = normal;
    hit.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
    Rigidbody* body = collider != nullptr ? collider->GetRigidbody() : nullptr;
    hit.bodyInstanceID = body != nullptr ? body->GetInstanceID() : hit.colliderInstanceID;
    return hit;
}

// Boxes that merely touch count as overlapping.
bool Overlaps(const physics::Bounds& a, const physics::Bounds& b)
{
    return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
           b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
}

physics::Bounds Grown(physics::Bounds box, float margin)
{
    box.minimum = physics::Vec3{box.minimum.x - margin, box.minimum.y - margin, box.minimum.z - margin};
    box.maximum = physics::Vec3{box.maximum.x + margin, box.maximum.y + margin, box.maximum.z + margin};
    return box;
}

physics::Bounds SegmentBox(const RaycastEntry& entry)
{
    const Vector3f low = Min(entry.start, entry.end);
    const Vector3f high = Max(entry.start, entry.end);
    return physics::Bounds{ToKit(low), ToKit(high)};
}

// The hits of one shape along the ray: the scene's hits that fall on it.
class ShapeHitCollector : public physics::RaycastReport
{
public:
    // Keeps a reference to the list, not a copy, so the list must outlive the collector.
    explicit ShapeHitCollector(const std::vector<physics::Shape*>& shapes) : m_Shapes(shapes) {}
    bool OnHit(const physics::RaycastHit& hit) override
    {
        if (std::find(m_Shapes.begin(), m_Shapes.end(), hit.shape) != m_Shapes.end())
            hits.push_back(hit);
        // The cast is never asked to stop early: the caller compares distances itself and does not
        // rely on the order of the reports.
        return true;
    }
    std::vector<physics::RaycastHit> hits;

private:
    const std::vector<physics::Shape*>& m_Shapes;
};
}

// Leaves the hit untouched when it returns false.
bool PhysicsRaycast::Raycast(const Ray& ray, uint32_t layerMask, RaycastServiceHit& hit, float distance)
{
    PhysicsManager* manager = GetPhysicsManager();
    RaycastHit found;
    if (manager == nullptr || !manager->RaycastClosest(ray, found, layerMask, distance))
        return false;
    hit = ServiceHit(found.point, found.normal, found.collider);
    return true;
}

// Segments that miss get no entry: results are packed from the front in segment order, and
// entryIndex leads back to the segment. The result array needs room for count entries, as each
// segment may hit. If only segments 1 and 4 hit, the return value is 2 and the entry indices are 1
// and 4.
int PhysicsRaycast::BatchRaycast(const RaycastEntry* entries, int count, BatchRaycastResult* results,
                                 uint32_t layerMask, bool staticOnly)
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr || entries == nullptr || results == nullptr || count <= 0)
        return 0;
    Vector3f minimum, maximum;
    GetRaycastEntriesBounds(entries, count, minimum, maximum);
    const physics::Bounds all = Grown(physics::Bounds{ToKit(minimum), ToKit(maximum)}, kBoxMargin);
    const physics::ShapesType types = staticOnly ? physics::kStaticShapes : physics::kAllShapes;
    std::vector<physics::Shape*> found(kMaximumBatchShapes);
    // The cap applies to the shapes of the mask: shapes of other layers take no place in it.
    const int foundCount = scene->OverlapAABBShapes(all, types, kMaximumBatchShapes, found.data(), layerMask);
    std::vector<physics::Shape*> candidates;
    std::vector<physics::Bounds> candidateBoxes;
    for (int i = 0; i < foundCount; ++i)
    {
        physics::Shape* shape = found[static_cast<size_t>(i)];
        candidates.push_back(shape);
        // The boxes are taken once per batch, so the per-segment test below is only a comparison
        // of numbers.
        candidateBoxes.push_back(Grown(shape->GetWorldBounds(), kBoxMargin));
    }
    int written = 0;
    for (int index = 0; index < count; ++index)
    {
        const RaycastEntry& entry = entries[index];
        const physics::Bounds segment = SegmentBox(entry);
        std::vector<physics::Shape*> near;
        const physics::Bounds grown = Grown(segment, kBoxMargin);
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            if (Overlaps(grown, candidateBoxes[c]))
                near.push_back(candidates[c]);
        }
        if (near.empty())
            continue;
        const Vector3f difference = entry.end - entry.start;
        const float length = std::sqrt(Dot(difference, difference));
        // A segment without length has no direction, and dividing by its length would spoil the
        // ray.
        if (length <= 1e-6f)
            continue;
        const Vector3f direction = difference / length;
        const physics::Ray ray{ToKit(entry.start - direction * kSegmentBackoff), ToKit(direction)};
        ShapeHitCollector collector(near);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // The distance grows by the same backoff, so the ray still ends at the segment's end:
            // a segment of length 2 is cast over 2.1 from 0.1 behind its start.
            scene->RaycastAllShapes(ray, collector, types, layerMask, length + kSegmentBackoff);
        }
        const physics::RaycastHit* best = nullptr;
        float bestSquared = 0.0f;
        for (const physics::RaycastHit& hit : collector.hits)
        {
            // Triggers are dropped before the distances are compared, so a trigger cannot hide a
            // solid collider behind it.
            auto* collider = static_cast<Collider*>(hit.shape->userData);
            if (collider == nullptr || collider->GetIsTrigger())
                continue;
            const Vector3f offset = FromKit(hit.point) - entry.start;
            // The projection on the direction tells which side of the start a hit lies on. A hit
            // 0.05 behind gives -0.05 and is dropped, while one at the start that rounding puts at
            // -0.000001 stays.
            if (Dot(offset, direction) < -kBoxMargin)
                continue;
            const float squared = Dot(offset, offset);
            // Distances count from the segment's real start, not from the backed-off ray's; on a
            // tie the hit reported first stays.
            if (best == nullptr || squared < bestSquared)
            {
                best = &hit;
                bestSquared = squared;
            }
        }
        if (best == nullptr)
            continue;
        results[written].entryIndex = index;
        results[written].hit =
            ServiceHit(FromKit(best->point), FromKit(best->normal), static_cast<Collider*>(best->shape->userData));
        ++written;
    }
    return written;
}

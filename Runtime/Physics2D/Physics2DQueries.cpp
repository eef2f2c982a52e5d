/*
 * Answers ray and point questions against the Box2D world, reporting one record per collider even
 * where several fixtures match. The public methods normalise the depth range and turn their
 * arguments into a segment or a point; RunRayQuery2D and RunPointQuery2D then have Box2D call back
 * with candidate fixtures, which FilteredCollider accepts or rejects. Ray hits come out sorted by
 * fraction, point hits by depth. A 3D ray casts its shadow on the xy plane first and then tests
 * the colliders found at their own depth. The scratch arrays are shared static state, so their
 * contents last only until the next query that uses them.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Rays no longer than this (squared) are not cast; only the start-inside records can result.
constexpr float kMinimumRayLengthSquared = 1.4210855e-14f;

// Without a settings object triggers are skipped.
bool RaysHitTriggers2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetRaycastsHitTriggers();
}

// The world z stands for the whole collider, since Box2D knows no depth. A collider without a game
// object or transform counts as lying at z 0.
float ColliderDepth(const Collider2D& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// Scratch arrays of the queries, reused from call to call (queries run on the main thread only and
// never inside one another's use of the same array): a query allocates nothing once they have grown.
std::vector<Collider2D*>& ScratchInside2D()
{
    // Filled by OverlapPoint and by the start-inside step of RunRayQuery2D; both finish with it
    // before they return.
    static std::vector<Collider2D*> inside;
    return inside;
}

std::vector<RaycastHit2D>& ScratchHits2D()
{
    static std::vector<RaycastHit2D> hits;
    return hits;
}

// Whether the depth range takes every finite depth (the transform's z then needs no reading).
bool IsFullDepthRange(float minDepth, float maxDepth) { return minDepth <= -FLT_MAX && maxDepth >= FLT_MAX; }

// The collider of a fixture when it passes the trigger, layer and depth filters; else null.
Collider2D* FilteredCollider(b2Fixture* fixture, bool hitTriggers, int32_t layerMask, float minDepth, float maxDepth)
{
    // The cheapest test comes first: a sensor is turned away before its collider or game object is
    // touched.
    if (fixture->IsSensor() && !hitTriggers)
        return nullptr;
    // The user data is null for a fixture whose destruction waits for the end of a step, so such a
    // fixture is passed over.
    auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    if (collider == nullptr)
        return nullptr;
    GameObject* gameObject = collider->GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // A mask of every layer passes any layer: the game object itself (most often not in the cache) is
    // not read then.
    if (layerMask != -1 && (static_cast<uint32_t>(layerMask) & (1u << (gameObject->GetLayer() & 31))) == 0)
        return nullptr;
    if (IsFullDepthRange(minDepth, maxDepth))
        return collider;
    const float z = ColliderDepth(*collider);
    // Both bounds are inclusive. The test is written in the negative so that a NaN depth fails it.
    if (!(z >= minDepth && z <= maxDepth))
        return nullptr;
    return collider;
}

// Gathers the hits along the whole ray instead of stopping at the nearest. Box2D reports fixtures
// in no order along the ray, so the nearest point of each collider is worked out here and the
// sorting is left to RunRayQuery2D.
class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(int32_t layerMask, float minDepth, float maxDepth, const Vector2f& origin, const Vector2f& end,
                   std::vector<RaycastHit2D>& results)
        : m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Origin(origin), m_End(end),
          m_Results(results), m_HitTriggers(RaysHitTriggers2D())
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = FilteredCollider(fixture, m_HitTriggers, m_LayerMask, m_MinDepth, m_MaxDepth);
        // Box2D takes -1 as "ignore this fixture" and goes on with the ray as it was.
        if (collider == nullptr)
            return -1.0f;
        const float dx = point.x - m_Origin.x, dy = point.y - m_Origin.y;
        // The distance is measured from the origin to the hit point, so it is in world units
        // whatever length the ray has.
        const float distance = fraction > 0.0f ? std::sqrt(dx * dx + dy * dy) : 0.0f;
        // A collider can own several fixtures but gets one record. If its fixtures are reported at
        // 0.6 and then 0.4, the record is overwritten with the 0.4 hit; a later report at 0.5
        // changes nothing. A collider recorded as containing the origin has fraction 0, which no
        // report can undercut, so that record stays.
        for (RaycastHit2D& hit : m_Results)
        {
            if (hit.collider != collider)
                continue;
            if (fraction < hit.fraction)
                Fill(hit, point, normal, distance, fraction);
            // Returning 1 keeps the ray at full length. Returning the fraction would clip it there
            // and lose the colliders behind.
            return 1.0f;
        }
        RaycastHit2D hit;
        hit.collider = collider;
        Fill(hit, point, normal, distance, fraction);
        m_Results.push_back(hit);
        return 1.0f;
    }

private:
    // A ray has no width, so the centroid is the hit point itself.
    static void Fill(RaycastHit2D& hit, const b2Vec2& point, const b2Vec2& normal, float distance, float fraction)
    {
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = distance;
        hit.fraction = fraction;
    }

    int32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    Vector2f m_Origin;
    Vector2f m_End;
    // May already hold the start-inside records when the cast begins; ReportFixture relies on
    // finding them here.
    std::vector<RaycastHit2D>& m_Results;
    // Read from the settings once per query, not for each fixture.
    bool m_HitTriggers;
};

// Box2D offers fixtures whose bounding boxes, which it keeps somewhat enlarged, meet the query
// box. That is only a first choice, so the shape itself is tested before a collider is taken.
class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                        std::vector<Collider2D*>& results)
        : m_Point(point), m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Results(results),
          m_HitTriggers(RaysHitTriggers2D())
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = FilteredCollider(fixture, m_HitTriggers, m_LayerMask, m_MinDepth, m_MaxDepth);
        // Returning true asks Box2D for the next fixture; false would end the query early.
        if (collider == nullptr)
            return true;
        // One matching fixture is enough for a collider, and looking it up first spares the shape
        // test for its other fixtures.
        if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
            return true;
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(m_Point.x, m_Point.y)))
            m_Results.push_back(collider);
        return true;
    }

private:
    Vector2f m_Point;
    int32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    std::vector<Collider2D*>& m_Results;
    bool m_HitTriggers;
};

// Expects a depth range already put in order by NormalizeDepthRange2D. The results are emptied
// before the early return, so a missing world or a non-finite point leaves an empty array rather
// than old colliders.
int RunPointQuery2D(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                    std::vector<Collider2D*>& results)
{
    results.clear();
    b2World* world = GetWorld();
    if (world == nullptr || !std::isfinite(point.x) || !std::isfinite(point.y))
        return 0;
    OverlapPointQuery2D query(point, layerMask, minDepth, maxDepth, results);
    b2AABB box;
    box.lowerBound.Set(point.x, point.y);
    // A box of no size: both corners are the point.
    box.upperBound = box.lowerBound;
    world->QueryAABB(&query, box);
    if (results.size() > 1)
    {
        // Lowest z first, which makes the front element the answer of OverlapPoint. The depths are
        // read once into the pairs instead of at each comparison. Colliders at equal depth come in
        // no fixed order.
        std::vector<std::pair<float, Collider2D*>> keyed;
        keyed.reserve(results.size());
        for (Collider2D* collider : results)
            keyed.emplace_back(ColliderDepth(*collider), collider);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            results[i] = keyed[i].second;
    }
    return static_cast<int>(results.size());
}

// Works on a segment, so fractions run from 0 at the origin to 1 at the end. Colliders around the
// origin are added first, if the settings ask for them, and the cast adds the rest.
int RunRayQuery2D(const Vector2f& origin, const Vector2f& end, int32_t layerMask, float minDepth, float maxDepth,
                  std::vector<RaycastHit2D>& results)
{
    results.clear();
    b2World* world = GetWorld();
    if (world == nullptr)
        return 0;
    const float dx = end.x - origin.x, dy = end.y - origin.y;
    const float lengthSquared = dx * dx + dy * dy;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings != nullptr && settings->GetRaycastsStartInColliders())
    {
        std::vector<Collider2D*>& inside = ScratchInside2D();
        RunPointQuery2D(origin, layerMask, minDepth, maxDepth, inside);
        // There is no surface to take a normal from inside a collider, so it points back along the
        // ray: from (0, 0) to (3, 4) the length is 5 and the normal (-0.6, -0.8). A ray of no
        // length leaves it zero.
        Vector2f normal(0.0f, 0.0f);
        if (lengthSquared > kMinimumRayLengthSquared)
        {
            const float length = std::sqrt(lengthSquared);
            normal = Vector2f(-dx / length, -dy / length);
        }
        for (Collider2D* collider : inside)
        {
            // Distance and fraction keep their default of 0, which puts these records ahead in the
            // sort below.
            RaycastHit2D hit;
            hit.centroid = hit.point = origin;
            hit.normal = normal;
            hit.collider = collider;
            results.push_back(hit);
        }
    }
    // Box2D asserts on a ray of no length, and its tree cannot take non-finite bounds.
    if (lengthSquared > kMinimumRayLengthSquared && std::isfinite(lengthSquared) && std::isfinite(origin.x) &&
        std::isfinite(origin.y))
    {
        // The query gets the array with the start-inside records in it and merges into them; a
        // separate array would list those colliders twice.
        Raycast2DQuery query(layerMask, minDepth, maxDepth, origin, end, results);
        world->RayCast(&query, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
        std::sort(results.begin(), results.end(),
                  [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return static_cast<int>(results.size());
}

// A direction of zero, infinite or NaN length gives the zero vector. A ray built from it ends at
// its origin, so it can find start-inside records only.
Vector2f Normalized2D(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f && std::isfinite(length) ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

// The ray query behind Raycast and RaycastAll; fractions of an infinite ray become distances.
int RunBoundedRay2D(const Vector2f& origin, const Vector2f& direction, int32_t layerMask, float distance,
                    float minDepth, float maxDepth, std::vector<RaycastHit2D>& results)
{
    const Vector2f unit = Normalized2D(direction);
    const bool infinite = distance == INFINITY;
    const float length = infinite ? kRaycast2DInfiniteLength : distance;
    Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    const float ex = end.x - origin.x, ey = end.y - origin.y;
    // The squared length can overflow although the end point is finite: a distance of 1e20 squares
    // to 1e40, beyond a float. Such a ray is cut to the greatest length, as otherwise
    // RunRayQuery2D would not cast it.
    if (!std::isfinite(std::sqrt(ex * ex + ey * ey)))
        end = Vector2f(origin.x + unit.x * kRaycast2DInfiniteLength, origin.y + unit.y * kRaycast2DInfiniteLength);
    NormalizeDepthRange2D(minDepth, maxDepth);
    const int count = RunRayQuery2D(origin, end, layerMask, minDepth, maxDepth, results);
    if (infinite)
    {
        // A hit at fraction 0.00025 of the 100000 unit ray is reported as 25.
        for (RaycastHit2D& hit : results)
            hit.fraction *= kRaycast2DInfiniteLength;
    }
    return count;
}
}  // namespace

// Changes both arguments in place; (5, -2) becomes (-2, 5). The query code compares against the
// bounds in this order, so a reversed range would match nothing.
void NormalizeDepthRange2D(float& minDepth, float& maxDepth)
{
    if (minDepth == -INFINITY)
        minDepth = -FLT_MAX;
    if (maxDepth == INFINITY)
        maxDepth = FLT_MAX;
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

// Collects the full set of hits first and then copies the nearest ones that fit. The return value
// is the number copied, so it does not tell whether more were found.
int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, int32_t layerMask,
                              RaycastHit2D* results, int capacity, float distance, float minDepth, float maxDepth)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    std::vector<RaycastHit2D>& hits = ScratchHits2D();
    const int count = std::min(RunBoundedRay2D(origin, direction, layerMask, distance, minDepth, maxDepth, hits),
                               capacity);
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

// The caller's array is cleared and refilled, also when nothing is hit.
int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, int32_t layerMask,
                                 std::vector<RaycastHit2D>& results, float distance, float minDepth, float maxDepth)
{
    return RunBoundedRay2D(origin, direction, layerMask, distance, minDepth, maxDepth, results);
}

// Treats each collider as a flat shape in the plane of its z and finds where the 3D ray pierces
// that plane. Results are ordered by depth along the ray's travel.
int Physics2DManager::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                            std::vector<RaycastHit2D>& results, float distance)
{
    results.clear();
    const float length3 =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const Vector3f d = length3 > 0.0f && std::isfinite(length3) ? direction / length3 : Vector3f(0.0f, 0.0f, 0.0f);
    const bool infinite = distance == INFINITY;
    const float length = infinite ? kRaycast2DInfiniteLength : distance;
    // Turns the ray parameter into a share of a finite distance; for an infinite one the parameter
    // is kept in units.
    const float scale = infinite ? 1.0f : 1.0f / distance;
    const float endZ = origin.z + d.z * length;
    // A ray that hardly changes depth crosses no collider plane. The negated comparison also
    // returns here for a NaN.
    if (!(std::fabs(origin.z - endZ) >= 1e-6f))
        return 0;
    float minDepth = origin.z, maxDepth = endZ;
    NormalizeDepthRange2D(minDepth, maxDepth);
    // A local array, because GetRayIntersection passes the hit scratch array as the results, and
    // those are filled while the candidates are still being read.
    std::vector<RaycastHit2D> candidates;
    const Vector2f origin2(origin.x, origin.y);
    // Casts the ray's shadow on the xy plane. For a ray straight along z the shadow has no length,
    // so only colliders containing the origin's xy position can become candidates.
    RunRayQuery2D(origin2, Vector2f(origin.x + d.x * length, origin.y + d.y * length), layerMask, minDepth, maxDepth,
                  candidates);
    std::vector<std::pair<float, size_t>> order;
    order.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i)
        order.emplace_back(ColliderDepth(*candidates[i].collider), i);
    // Planes are visited in the order the ray reaches them: rising z when it travels up, falling z
    // when down. The stable sort keeps the fraction order of the 2D cast among colliders of equal
    // depth.
    if (d.z > 0.0f)
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [z, index] : order)
    {
        // The ray meets the collider's plane z at parameter t; parallel rays and planes behind miss.
        if (std::fabs(d.z) < 1e-6f)
            continue;
        // From z -10 with direction (0, 0, 1), a collider at z 0 gives t = 10.
        const float t = (z - origin.z) / d.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f p(origin.x + d.x * t, origin.y + d.y * t);
        RaycastHit2D hit = candidates[index];
        // The shadow crossing a collider does not mean that the ray is over it at that depth, so
        // the piercing point is tested against the collider itself.
        if (!hit.collider->OverlapPoint(p))
            continue;
        // The centroid and normal stay those of the 2D candidate. Distance and fraction share one
        // value: t = 10 on a ray of distance 100 stores 0.1 in both, on an infinite ray 10.
        hit.point = p;
        hit.distance = hit.fraction = t * scale;
        results.push_back(hit);
    }
    return static_cast<int>(results.size());
}

// Copies the first hits in travel order, up to the capacity, and returns how many were copied.
int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                         RaycastHit2D* results, int capacity, float distance)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    std::vector<RaycastHit2D>& hits = ScratchHits2D();
    const int count = std::min(GetRayIntersectionAll(origin, direction, layerMask, hits, distance), capacity);
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

// Of several colliders at the point, the one with the lowest z is returned; null when there is
// none.
Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth)
{
    std::vector<Collider2D*>& found = ScratchInside2D();
    NormalizeDepthRange2D(minDepth, maxDepth);
    return RunPointQuery2D(point, layerMask, minDepth, maxDepth, found) > 0 ? found.front() : nullptr;
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                                      std::vector<Collider2D*>& results)
{
    NormalizeDepthRange2D(minDepth, maxDepth);
    return RunPointQuery2D(point, layerMask, minDepth, maxDepth, results);
}

#pragma once

// The manager behind IPhysics2D. Once per fixed step it steps the world, writes the simulated poses of
// the bodies back to their transforms, parents before children, and has the contact listener send the
// step's messages; once per rendered frame it writes interpolated or extrapolated poses. Bodies are
// filed in one list per hierarchy depth; the interpolated ones also in a list of their own, rebuilt
// at the next step whenever bodies come, go or change depth. Main thread only.

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class Collider2D;
class Rigidbody2D;
struct ContactPair2D;

class Physics2DManager : public IPhysics2D
{
public:
    static constexpr int kDepthListCount = 64;

    Physics2DManager();
    ~Physics2DManager() override;

    // The managed Collision2D of a queued report, for the side that receives it.
    ScriptingObjectPtr CreateScriptingCollision2D(ContactPair2D& record) override;

    // The player loop's 2D hooks.
    void FixedUpdate() override;
    void DynamicUpdate() override;

    // Files the body by the number of ancestors of its transform (depths above 63 share list 63).
    void AddBody(Rigidbody2D& body);
    void RemoveBody(Rigidbody2D& body);

    // While false (the module writing transforms), colliders ignore transform changes.
    void SetTransformMessagesEnabled(bool enabled) { m_TransformTracking = enabled; }
    bool GetTransformTracking() const { return m_TransformTracking; }

    bool IsIgnoredPair(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredPairs(const Collider2D& collider);

    // Forwarded to the contact listener.
    void OnColliderShapesDestroyed(Collider2D& collider, bool changing);
    void OnColliderRemoved(Collider2D& collider);
    void OnRigidbodyRemoved(Rigidbody2D& body);

    // Queries of the world (see Physics2DQueries.h); each returns the number of results.
    // The closest hits along the ray (at most capacity), sorted by fraction.
    int Raycast(const Vector2f& origin, const Vector2f& direction, int32_t layerMask, RaycastHit2D* results,
                int capacity, float distance, float minDepth, float maxDepth);
    // All hits, sorted by fraction.
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, int32_t layerMask,
                   std::vector<RaycastHit2D>& results, float distance, float minDepth, float maxDepth);
    // Hits of a 3D ray with the colliders' planes, in the order the ray reaches them.
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                           RaycastHit2D* results, int capacity, float distance);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                              std::vector<RaycastHit2D>& results, float distance);
    // The collider with the smallest transform z containing the point, or null.
    Collider2D* OverlapPoint(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth);
    // Every collider containing the point, smallest transform z first.
    int OverlapPointAll(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                        std::vector<Collider2D*>& results);

    // Time of the last fixed step, for the per-frame poses.
    double GetLastFixedStepTime() const { return m_LastFixedStepTime; }
    bool GetListsDirty() const { return m_ListsDirty; }
    bool IsInInterpolationList(const Rigidbody2D& body) const;

private:
    // Keeps a body's velocities under the settings' translation and rotation limits for one step.
    void LimitBodyVelocities(float step);
    void WriteBackBodies();

    std::unordered_set<uint64_t> m_IgnoredPairs;
    IntrusiveList<Rigidbody2D> m_DepthLists[kDepthListCount];
    IntrusiveList<Rigidbody2D> m_InterpolationList;
    bool m_TransformTracking = true;
    bool m_ListsDirty = true;
    double m_LastFixedStepTime = 0.0;
};

// The pair key of two colliders: the one with the lower instance ID in the high half.
uint64_t MakeCollider2DPairKey(const Collider2D& a, const Collider2D& b);

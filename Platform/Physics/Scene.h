#pragma once

// A physics scene: its actors and materials, the step and the queries.

#include "Platform/Physics/Actor.h"
#include "Platform/Physics/Cloth.h"
#include "Platform/Physics/Joint.h"
#include "Platform/Physics/Material.h"
#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

class btCollisionObject;

namespace physics
{
class PhysicsSDK;

class Scene
{
public:
    ~Scene();
    PhysicsSDK& GetSDK() const { return *m_SDK; }

    Vec3 GetGravity() const { return m_Gravity; }
    void SetGravity(const Vec3& gravity);
    SceneTiming GetTiming() const { return m_Timing; }
    void SetTiming(const SceneTiming& timing) { m_Timing = timing; }
    // Whether shapes of groups a and b (0-31) collide; all pairs do at first.
    void SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide);
    bool GetGroupCollisionFlag(uint16_t a, uint16_t b) const;
    // Between Begin and End (nested pairs count once), the flags set take effect at once for every
    // answer, and the pairs of the actors they concern are filtered anew once, at the outer End.
    void BeginGroupCollisionBatch();
    void EndGroupCollisionBatch();
    // The ContactEvent bits reported for pairs of actors of groups a and b; none at first.
    void SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t flags);
    uint32_t GetActorGroupPairFlags(uint16_t a, uint16_t b) const;

    // Index 0 is the default material, made with the scene.
    Material* CreateMaterial(const MaterialDesc& desc);
    void ReleaseMaterial(Material& material);
    Material* GetMaterialFromIndex(uint16_t index) const;

    // Null with an invalid description (reported).
    Actor* CreateActor(const ActorDesc& desc);
    void ReleaseActor(Actor& actor);
    size_t GetActorCount() const
    {
        CloseActorGaps();
        return m_Actors.size();
    }
    Actor* GetActor(size_t index) const
    {
        CloseActorGaps();
        return m_Actors[index].get();
    }
    size_t GetStaticShapeCount() const;
    // Null with an invalid description (reported). Releasing an actor releases its joints first.
    Joint* CreateJoint(const JointDesc& desc);
    void ReleaseJoint(Joint& joint);
    size_t GetJointCount() const { return m_Joints.size(); }
    void SetJointBreakReport(JointBreakReport* report) { m_JointBreakReport = report; }

    // Null with an invalid description or a mesh of another SDK (reported).
    Cloth* CreateCloth(const ClothDesc& desc);
    void ReleaseCloth(Cloth& cloth);
    size_t GetClothCount() const { return m_Cloths.size(); }
    Cloth* GetCloth(size_t index) const { return m_Cloths[index].get(); }

    void SetContactReport(ContactReport* report) { m_ContactReport = report; }
    void SetTriggerReport(TriggerReport* report) { m_TriggerReport = report; }

    // A step is Simulate, FlushStream, FetchResults. When FetchResults returns, every report of the step
    // has been called and poses and velocities are final.
    void Simulate(float seconds);
    void FlushStream() {}
    void FetchResults();
    void FlushCaches() {}

    Shape* RaycastClosestShape(const Ray& ray, ShapesType types, RaycastHit& hit, uint32_t groupMask,
                               float maximumDistance) const;
    // Calls the report for every hit, nearest first; answers the number of hits reported.
    int RaycastAllShapes(const Ray& ray, RaycastReport& report, ShapesType types, uint32_t groupMask,
                         float maximumDistance) const;
    // Fills up to `capacity` shapes of the groups in the mask whose world bounds overlap the box; answers
    // how many.
    int OverlapAABBShapes(const Bounds& box, ShapesType types, int capacity, Shape** shapes,
                          uint32_t groupMask = 0xFFFFFFFFu) const;

    // Native collision shapes made in this scene so far (a shape's own measures changing makes one; a
    // pose, flag or group change does not).
    size_t GetShapeBuildCount() const { return m_ShapeBuilds; }

private:
    friend class PhysicsSDK;
    friend class Actor;
    friend class Shape;
    friend class Joint;
    friend class Controller;
    friend class Cloth;
    friend void SceneSubstepDone(Scene& scene, float dt);
    friend void SceneSubstepStarting(Scene& scene, float dt);
    struct Native;
    explicit Scene(PhysicsSDK& sdk);
    void PrepareJointsForSubstep(float dt);
    void CheckJointBreaks(float dt);
    // Each wheel shape casts its ray and pushes its actor with its suspension and tire forces.
    void UpdateWheels(float dt);
    // Continuous collision: the simulated actors whose shapes carry CCD skeletons note their pose before
    // a substep; after it, each skeleton is swept along the actor's motion and the actor is put back to
    // where the first skeleton touched, with its velocity into that surface taken away.
    void NoteContinuousStarts();
    void ClampContinuousMotions();
    void ReportJointBreaks();
    void ReportContacts();
    // The hits along the ray, nearest first; only the nearest unless `all`.
    std::vector<RaycastHit> CollectRayHits(const Ray& ray, ShapesType types, uint32_t groupMask,
                                           float maximumDistance, bool all) const;
    // Drops the pairs recorded for a shape about to go, so that no report names it.
    void ForgetShape(const Shape& shape);
    bool ShapesCollide(const Actor& a, const Actor& b) const;
    // Whether a cloth and another object of the world meet: a cloth with collisions against the
    // non-trigger shapes of an actor whose groups collide with the cloth's; never two cloths.
    bool ClothCollides(const btCollisionObject& a, const btCollisionObject& b) const;
    // Brings the broadphase boxes of actors whose shapes moved in place up to date, after closing the
    // gaps of released actors and shapes; the step and the queries call it first.
    void RefreshMovedBounds() const;
    void CloseGaps() const;
    // A released actor leaves a gap (null) in m_Actors, so that releasing is not a walk over the other
    // actors. The gaps are closed, keeping the actors' order, before the actors are read by place or
    // walked, and before the scene steps or answers a query.
    void CloseActorGaps() const;
    // Filters anew the pairs of the actors with a shape in a group whose flags changed since the last time.
    void RefilterGroupPairs();

    PhysicsSDK* m_SDK;
    Vec3 m_Gravity;
    SceneTiming m_Timing;
    float m_PendingTime = 0.0f;
    uint32_t m_GroupCollision[32];
    // Groups whose collision flags changed since their actors' pairs were last filtered.
    uint32_t m_RefilterGroups = 0;
    int m_GroupCollisionBatches = 0;
    uint32_t m_PairFlags[32][32] = {};
    std::vector<std::unique_ptr<Material>> m_Materials;
    mutable std::vector<std::unique_ptr<Actor>> m_Actors;
    mutable size_t m_ActorGaps = 0;
    std::vector<std::unique_ptr<Joint>> m_Joints;
    std::vector<std::unique_ptr<Cloth>> m_Cloths;
    // The wheel shapes of the scene's actors; the wheels' pass before each substep is skipped without any.
    std::vector<Shape*> m_Wheels;
    size_t m_ShapeBuilds = 0;
    // Broken in the current step, reported by FetchResults in the order they broke.
    std::vector<Joint*> m_BrokenJoints;
    JointBreakReport* m_JointBreakReport = nullptr;
    ContactReport* m_ContactReport = nullptr;
    TriggerReport* m_TriggerReport = nullptr;
    std::unique_ptr<Native> m_Native;
};
}
